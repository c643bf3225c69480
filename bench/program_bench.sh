#!/usr/bin/env bash
# Measures the program as a host sees it, against plain C programs that do the same
# mandatory work (load the Remote Access library from the program's own folder,
# enumerate the phone book into 100 records, convert the names from the ANSI code page
# to UTF-8, write the same bytes):
#  1. POSIX "/GETLIST" (release preset) against bench/getlist_reference.c: medians of
#     wall and CPU time over alternating pairs, per round; median peak resident memory;
#  2. the process's CPU time during a dial that takes about 2 seconds, as a share of
#     its wall time;
#  3. under Wine, both Windows builds (win64 and win32 presets): "/GETLIST" against
#     bench/getlist_reference_win32.c (which also initialises OLE, makes a hidden
#     application window and form and runs its message loop), both started in turn by
#     bench/wine_launcher.c in one Wine session, so Wine's own start-up stays out.
# Usage: bash bench/program_bench.sh [--no-wine | --wine-only] [rounds]   (default: 3 rounds;
# rounds apply to the POSIX part, --wine-only runs part 3 alone)
# On a shared machine the rounds show how far the ratios move; the pairs alternate so a
# busy moment costs both sides alike.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
wine=1
posix=1
case ${1:-} in
  --no-wine) wine=0; shift ;;
  --wine-only) posix=0; shift ;;
esac
rounds=${1:-3}
pairs=100
wine_pairs=40

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $posix == 1 ]]; then
for tool in /usr/bin/time cc python3; do
  command -v "$tool" >/dev/null || { echo "program_bench: $tool is missing (bash scripts/setup.sh bench)"; exit 1; }
done

cmake --preset release >/dev/null
cmake --build --preset release --target raviriz32 rasapi32 >/dev/null
build=$root/build/release

run=$work/run
mkdir "$run"
cp "$build/app/raviriz32" "$build/standin/rasapi32/librasapi32.so" "$root/examples/rasphone.pbk" "$run/"
: >"$run/krvmain.exe"
cc -O2 -o "$run/getlist_reference" "$root/bench/getlist_reference.c" -ldl
program=("$run/raviriz32" /GETLIST /INIFILE "$run/result.ini")
reference=("$run/getlist_reference" "$run/reference.ini")
"${program[@]}"
"${reference[@]}"
cmp "$run/result.ini" "$run/reference.ini"

# Rounds of alternating pairs: per round the median wall and CPU time of each side.
python3 - "$rounds" "$pairs" "${#program[@]}" "${program[@]}" "${reference[@]}" <<'PY'
import os, statistics, sys, time
rounds, pairs, n = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
commands = {"program": sys.argv[4:4 + n], "reference": sys.argv[4 + n:]}
def once(command):
    start = time.monotonic()
    pid = os.posix_spawn(command[0], command, os.environ)
    _, status, usage = os.wait4(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, command
    return time.monotonic() - start, usage.ru_utime + usage.ru_stime
for _ in range(10):
    for command in commands.values():
        once(command)
for r in range(1, rounds + 1):
    got = {name: ([], []) for name in commands}
    for i in range(pairs):
        order = list(commands) if i % 2 == 0 else list(reversed(commands))
        for name in order:
            wall, cpu = once(commands[name])
            got[name][0].append(wall)
            got[name][1].append(cpu)
    (pw, pc), (rw, rc) = ([statistics.median(v) for v in got[k]] for k in commands)
    print(f'round {r}: /GETLIST wall program {pw*1e3:.2f} ms, reference {rw*1e3:.2f} ms, '
          f'ratio {pw/rw:.3f} (target <= 1.05); CPU program {pc*1e3:.2f} ms, reference '
          f'{rc*1e3:.2f} ms, ratio {pc/rc:.3f} (target <= 1.05)')
PY

# Median peak RSS in KiB over 31 runs, the two sides in turn. GNU time forks itself, a
# process far smaller than either program.
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
for _ in $(seq 31); do
  rss "${program[@]}" >>"$work/rss_program"
  rss "${reference[@]}" >>"$work/rss_reference"
done
median() { sort -n "$1" | sed -n 16p; }
python3 - "$(median "$work/rss_program")" "$(median "$work/rss_reference")" <<'PY'
import sys
p, r = int(sys.argv[1]), int(sys.argv[2])
print(f"/GETLIST peak RSS: program {p} KiB, reference {r} KiB, ratio {p/r:.3f} (target <= 1.15)")
PY

# A dial of seven paced steps of 286 ms: about 2 seconds.
cat >"$run/rasphone.pbk" <<'PBK'
[Slow]
Dial=connect
StepMs=286
PBK
rm -f "$run/rasconn.txt"
python3 - "$run/raviriz32" /DIALUP /NAME Slow /INIFILE "$run/dial.ini" <<'PY'
import os, sys, time
start = time.monotonic()
pid = os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ)
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
cpu = usage.ru_utime + usage.ru_stime
assert os.waitstatus_to_exitcode(status) == 0
print(f"2-second dial: wall {wall:.2f} s, CPU {cpu*1e3:.1f} ms, {100*cpu/wall:.2f} % of wall "
      f"time (target <= 1 %)")
PY
grep -q '^IsConnected=1' "$run/dial.ini"
fi

[[ $wine == 1 ]] || exit 0
for tool in Xvfb x86_64-w64-mingw32-gcc i686-w64-mingw32-gcc; do
  command -v "$tool" >/dev/null || { echo "program_bench: $tool is missing (bash scripts/setup.sh windows)"; exit 1; }
done
for preset in win64 win32; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset --target raviriz32 rasapi32 >/dev/null
done
python3 - "$root" "$work" "$wine_pairs" <<'PY'
import os, pathlib, shutil, signal, statistics, subprocess, sys
root, work, pairs = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
read_end, write_end = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"],
                        pass_fds=[write_end], stderr=subprocess.DEVNULL)
os.close(write_end)
with os.fdopen(read_end) as pipe:
    display = ":" + pipe.readline().strip()
def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")
try:
    for name, preset, loader, arch, gcc in (
            ("x86_64", "win64", "/usr/lib/wine/wine64", "win64", "x86_64-w64-mingw32-gcc"),
            ("i686", "win32", "/usr/lib/wine/wine", "win32", "i686-w64-mingw32-gcc")):
        folder = work / ("wine-" + name)
        folder.mkdir()
        build = root / "build" / preset
        shutil.copy(build / "app" / "raviriz32.exe", folder)
        shutil.copy(build / "standin" / "rasapi32" / "RASAPI32.DLL", folder)
        shutil.copy(root / "examples" / "rasphone.pbk", folder)
        (folder / "krvmain.exe").write_bytes(b"")
        subprocess.run([gcc, "-O2", "-mwindows", "-o", folder / "getlist_reference.exe",
                        root / "bench" / "getlist_reference_win32.c", "-lole32"], check=True)
        subprocess.run([gcc, "-O2", "-o", folder / "wine_launcher.exe",
                        root / "bench" / "wine_launcher.c"], check=True)
        env = dict(os.environ, WINEPREFIX=str(folder / "prefix"), WINEARCH=arch,
                   WINESERVER="/usr/lib/wine/wineserver64", WINEDEBUG="-all", DISPLAY=display,
                   LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8",
                   WINEDLLOVERRIDES="mscoree,mshtml=;rasapi32=n,b")
        env.pop("RASAPI32_DIR", None)
        subprocess.run([loader, "wineboot", "-i"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        program = '"%s" /GETLIST /INIFILE "%s"' % (windows_path(folder / "raviriz32.exe"),
                                                   windows_path(folder / "result.ini"))
        reference = '"%s" "%s"' % (windows_path(folder / "getlist_reference.exe"),
                                   windows_path(folder / "reference.ini"))
        times = folder / "times.txt"
        # One session: the launcher starts both sides, with a warm-up round first.
        subprocess.run([loader, folder / "wine_launcher.exe", "3", windows_path(times),
                        program, reference], env=env, check=True, cwd=folder)
        assert (folder / "result.ini").read_bytes() == (folder / "reference.ini").read_bytes()
        subprocess.run([loader, folder / "wine_launcher.exe", pairs, windows_path(times),
                        program, reference], env=env, check=True, cwd=folder)
        got = {"first": [], "second": []}
        for line in times.read_text().split("\n"):
            if line:
                side, ms = line.split()
                got[side].append(float(ms))
        p, r = statistics.median(got["first"]), statistics.median(got["second"])
        print(f"Wine {name}: /GETLIST wall program {p:.1f} ms, reference {r:.1f} ms, "
              f"ratio {p/r:.3f} (target <= 1.05), medians of {pairs} pairs", flush=True)
        subprocess.run(["/usr/lib/wine/wineserver64", "-k"], env=env, check=False)
finally:
    xvfb.send_signal(signal.SIGTERM)
    xvfb.wait()
PY
