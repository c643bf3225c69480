#!/usr/bin/env bash
# Measures the program as a host sees it, against plain C programs that do the same
# mandatory work (load the Remote Access library from the program's own folder,
# enumerate the phone book into 100 records, convert the names from the ANSI code page
# to UTF-8, write the same bytes):
#  1. POSIX "/GETLIST" (release preset) against bench/getlist_reference.c: per round the
#     medians of wall and CPU time, each taken as a ratio to the reference's in the same
#     turn, and the median page faults; median peak resident memory; and what one run of
#     each is made of, counted (system calls, instructions, pages touched), beside what
#     this machine charges for each unit (bench/unit_costs.c);
#  2. the process's CPU time during a dial that takes about 2 seconds, as a share of
#     its wall time;
#  3. under Wine, both Windows builds (win64 and win32 presets): "/GETLIST" against
#     bench/getlist_reference_win32.c (which also initialises OLE, makes a hidden
#     application window and form and runs its message loop), all started by
#     bench/wine_launcher.c in one Wine session, so Wine's own start-up stays out.
# Beside the reference each part times its floor: the same source built as C++ with
# GETLIST_FLOOR, which does the work as the program must (the library unloaded after the
# write; under Wine the form also shown and the windows destroyed) with the C++ runtime
# linked in as the program links it. The program cannot cost less than its floor, so
# "program against floor" is what the program's own code costs.
# Usage: bash bench/program_bench.sh [--no-wine | --wine-only] [rounds]   (default: 3 rounds;
# rounds apply to the POSIX part, --wine-only runs part 3 alone)
# On a shared machine the rounds show how far the ratios move. Every turn starts each
# command once, in a fresh random order: a run is faster after a run of a similar
# binary, so a fixed order would favour whichever command follows its look-alike.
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
turns=100
wine_turns=40

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $posix == 1 ]]; then
for tool in /usr/bin/time cc c++ python3 valgrind strace; do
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
# The floor: the C++ runtime linked as app/CMakeLists.txt links the program's.
c++ -x c++ -DGETLIST_FLOOR -O2 -o "$run/getlist_floor" "$root/bench/getlist_reference.c" -ldl \
  -static-libstdc++ -static-libgcc -Wl,--gc-sections
program=("$run/raviriz32" /GETLIST /INIFILE "$run/result.ini")
reference=("$run/getlist_reference" "$run/reference.ini")
floor=("$run/getlist_floor" "$run/floor.ini")
"${program[@]}"
"${reference[@]}"
"${floor[@]}"
cmp "$run/result.ini" "$run/reference.ini"
cmp "$run/floor.ini" "$run/reference.ini"

# Rounds of turns; a turn starts the three in a random order. Per round the median time
# of each, and the median of its ratios to the reference's time in the same turn.
python3 - "$rounds" "$turns" "${#program[@]}" "${#reference[@]}" "${program[@]}" \
  "${reference[@]}" "${floor[@]}" <<'PY'
import os, random, statistics, sys, time
rounds, turns, n, m = (int(a) for a in sys.argv[1:5])
rest = sys.argv[5:]
commands = {"program": rest[:n], "reference": rest[n:n + m], "floor": rest[n + m:]}
def once(command):
    start = time.monotonic()
    pid = os.posix_spawn(command[0], command, os.environ)
    _, status, usage = os.wait4(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, command
    return time.monotonic() - start, usage.ru_utime + usage.ru_stime, usage.ru_minflt
for _ in range(10):
    for command in commands.values():
        once(command)
def ratio(got, name, base, kind):
    return statistics.median(a / b for a, b in zip(got[name][kind], got[base][kind]))
for r in range(1, rounds + 1):
    got = {name: ([], [], []) for name in commands}
    for _ in range(turns):
        for name in random.sample(list(commands), len(commands)):
            for kind, value in enumerate(once(commands[name])):
                got[name][kind].append(value)
    ms = {name: [statistics.median(v) * 1e3 for v in got[name][:2]] for name in commands}
    for kind, label in ((0, "wall"), (1, "CPU")):
        print(f"round {r}: /GETLIST {label} program {ms['program'][kind]:.2f} ms, reference "
              f"{ms['reference'][kind]:.2f} ms, floor {ms['floor'][kind]:.2f} ms; program "
              f"against reference {ratio(got, 'program', 'reference', kind):.3f} (target <= 1.05), "
              f"floor against reference {ratio(got, 'floor', 'reference', kind):.3f}, program "
              f"against floor {ratio(got, 'program', 'floor', kind):.3f}")
    print(f"round {r}: /GETLIST page faults (median) " +
          ", ".join(f"{name} {statistics.median(got[name][2]):.0f}" for name in commands))
PY

# What a run is made of, counted rather than timed, so that the counts do not move with
# the machine: the system calls it makes (strace), the instructions it executes and the
# pages it touches (valgrind's lackey tool, whose own loader adds the same few pages to
# each). Beside them what this machine charges for such units (bench/unit_costs.c).
cc -O2 -o "$run/unit_costs" "$root/bench/unit_costs.c"
"$run/unit_costs" "$run/unit_costs.scratch"
count_run() {  # name command...
  local name=$1
  shift
  strace -f -qq -o "$work/strace.$name" "$@"
  valgrind --tool=lackey --trace-mem=yes --log-file="$work/lackey.$name" "$@"
  python3 - "$name" "$work/strace.$name" "$work/lackey.$name" <<'PY'
import re, sys
name, strace, lackey = sys.argv[1:]
# A line per call; not the process's end ("+++"), a signal ("---") or a call's resumption.
calls = sum(1 for line in open(strace)
            if not line.split(None, 1)[1].startswith(("+++", "---", "<...")))
pages, instructions = set(), 0
for line in open(lackey):
    access = re.match(r"[ I][ LSM] *([0-9a-f]+),(\d+)$", line.rstrip("\n"))
    if access:
        first = int(access.group(1), 16)
        pages.update(range(first >> 12, ((first + int(access.group(2)) - 1) >> 12) + 1))
    elif "guest instrs:" in line:
        instructions = int(line.split(":")[1].replace(",", ""))
print(f"/GETLIST {name}: {calls} system calls, {instructions} instructions, "
      f"{len(pages)} pages touched")
PY
}
count_run program "${program[@]}"
count_run reference "${reference[@]}"
count_run floor "${floor[@]}"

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
for tool in Xvfb x86_64-w64-mingw32-gcc x86_64-w64-mingw32-g++ i686-w64-mingw32-gcc i686-w64-mingw32-g++; do
  command -v "$tool" >/dev/null || { echo "program_bench: $tool is missing (bash scripts/setup.sh windows)"; exit 1; }
done
for preset in win64 win32; do
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset --target raviriz32 rasapi32 >/dev/null
done
python3 - "$root" "$work" "$wine_turns" <<'PY'
import collections, os, pathlib, shutil, signal, statistics, subprocess, sys
root, work, turns = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
read_end, write_end = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"],
                        pass_fds=[write_end], stderr=subprocess.DEVNULL)
os.close(write_end)
with os.fdopen(read_end) as pipe:
    display = ":" + pipe.readline().strip()
def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")
try:
    for name, preset, loader, arch, tools in (
            ("x86_64", "win64", "/usr/lib/wine/wine64", "win64", "x86_64-w64-mingw32-"),
            ("i686", "win32", "/usr/lib/wine/wine", "win32", "i686-w64-mingw32-")):
        folder = work / ("wine-" + name)
        folder.mkdir()
        build = root / "build" / preset
        shutil.copy(build / "app" / "raviriz32.exe", folder)
        shutil.copy(build / "standin" / "rasapi32" / "RASAPI32.DLL", folder)
        shutil.copy(root / "examples" / "rasphone.pbk", folder)
        (folder / "krvmain.exe").write_bytes(b"")
        reference_source = root / "bench" / "getlist_reference_win32.c"
        subprocess.run([tools + "gcc", "-O2", "-mwindows", "-o", folder / "getlist_reference.exe",
                        reference_source, "-lole32"], check=True)
        # The floor: the C++ runtime linked as cmake/toolchain-mingw-common.cmake links the
        # program's.
        subprocess.run([tools + "g++", "-x", "c++", "-DGETLIST_FLOOR", "-O2", "-mwindows",
                        "-o", folder / "getlist_floor.exe", reference_source, "-lole32",
                        "-static", "-static-libgcc", "-static-libstdc++"], check=True)
        subprocess.run([tools + "gcc", "-O2", "-o", folder / "wine_launcher.exe",
                        root / "bench" / "wine_launcher.c"], check=True)
        env = dict(os.environ, WINEPREFIX=str(folder / "prefix"), WINEARCH=arch,
                   WINESERVER="/usr/lib/wine/wineserver64", WINEDEBUG="-all", DISPLAY=display,
                   LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8",
                   WINEDLLOVERRIDES="mscoree,mshtml=;rasapi32=n,b")
        env.pop("RASAPI32_DIR", None)
        subprocess.run([loader, "wineboot", "-i"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        def command(exe, *switches, result):
            return " ".join(['"%s"' % windows_path(folder / exe), *switches,
                             '"%s"' % windows_path(folder / result)])
        commands = [command("raviriz32.exe", "/GETLIST", "/INIFILE", result="result.ini"),
                    command("getlist_reference.exe", result="reference.ini"),
                    command("getlist_floor.exe", result="floor.ini")]
        times = folder / "times.txt"
        # One session: the launcher starts all three, with a warm-up round first.
        subprocess.run([loader, folder / "wine_launcher.exe", "3", windows_path(times),
                        *commands], env=env, check=True, cwd=folder)
        for result in ("result.ini", "floor.ini"):
            assert (folder / result).read_bytes() == (folder / "reference.ini").read_bytes()
        subprocess.run([loader, folder / "wine_launcher.exe", turns, windows_path(times),
                        *commands], env=env, check=True, cwd=folder)
        by_turn = collections.defaultdict(dict)
        for line in times.read_text().split("\n"):
            if line:
                turn, index, ms = line.split()
                by_turn[turn][int(index)] = float(ms)
        def ratio(a, b):
            return statistics.median(t[a] / t[b] for t in by_turn.values())
        p, r, f = (statistics.median(t[i] for t in by_turn.values()) for i in range(3))
        print(f"Wine {name}: /GETLIST wall program {p:.1f} ms, reference {r:.1f} ms, floor "
              f"{f:.1f} ms; program against reference {ratio(0, 1):.3f} (target <= 1.05), floor "
              f"against reference {ratio(2, 1):.3f}, program against floor {ratio(0, 2):.3f}; "
              f"{turns} turns", flush=True)
        subprocess.run(["/usr/lib/wine/wineserver64", "-k"], env=env, check=False)
finally:
    xvfb.send_signal(signal.SIGTERM)
    xvfb.wait()
PY
