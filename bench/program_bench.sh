#!/usr/bin/env bash
# Measures the program as a host sees it, in a Release build:
#  1. a "/GETLIST" run against a minimal C program that writes the same bytes:
#     ratios of mean wall time (hyperfine) and of median peak resident memory;
#  2. the process's CPU time during a dial that takes about 2 seconds, as a share of
#     its wall time.
# Usage: bash bench/program_bench.sh   (builds the release preset, in build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/release

for tool in hyperfine /usr/bin/time cc python3; do
  command -v "$tool" >/dev/null || { echo "program_bench: $tool is missing (bash scripts/setup.sh bench)"; exit 1; }
done

cmake --preset release >/dev/null
cmake --build --preset release --target raviriz32 rasapi32 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=$work/run
mkdir "$run"
cp "$build/app/raviriz32" "$build/standin/rasapi32/librasapi32.so" "$root/examples/rasphone.pbk" "$run/"
: >"$run/krvmain.exe"
cc -O2 -o "$work/getlist_reference" "$root/bench/getlist_reference.c"

# The reference writes exactly the bytes the program wrote.
"$run/raviriz32" /GETLIST /INIFILE "$run/result.ini"
expected=$(cat "$run/result.ini"; printf x)
expected=${expected%x}
program=("$run/raviriz32" /GETLIST /INIFILE "$run/result.ini")
reference=("$work/getlist_reference" "$run/reference.ini" "$expected")
"${reference[@]}"
cmp "$run/result.ini" "$run/reference.ini"

quote() { printf '%q ' "$@"; }
hyperfine -N --warmup 20 --runs 300 --export-json "$work/times.json" \
  -n program "$(quote "${program[@]}")" -n reference "$(quote "${reference[@]}")" >/dev/null

# Runs a command and prints "wall-seconds cpu-seconds" (rusage of the child).
measure() {
  python3 - "$@" <<'PY'
import os, sys, time
start = time.monotonic()
pid = os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ)
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
assert os.waitstatus_to_exitcode(status) == 0, "the command failed"
print(f"{wall:.4f} {usage.ru_utime + usage.ru_stime:.4f}")
PY
}
# Median peak RSS in KiB over 21 runs. GNU time forks itself, a process far smaller than
# either program; a spawn from a larger process would count that process's memory.
peak_rss() {
  for _ in $(seq 21); do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 11p
}
rss_program=$(peak_rss "${program[@]}")
rss_reference=$(peak_rss "${reference[@]}")

# A dial of seven paced steps of 286 ms: about 2 seconds.
cat >"$run/rasphone.pbk" <<'PBK'
[Slow]
Dial=connect
StepMs=286
PBK
rm -f "$run/rasconn.txt"
dial=$(measure "$run/raviriz32" /DIALUP /NAME Slow /INIFILE "$run/dial.ini")
grep -q '^IsConnected=1' "$run/dial.ini"

python3 - "$work/times.json" "$rss_program" "$rss_reference" $dial <<'PY'
import json, sys
times = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
program, reference = times["program"]["mean"], times["reference"]["mean"]
rss_p, rss_r = int(sys.argv[2]), int(sys.argv[3])
wall, cpu = float(sys.argv[4]), float(sys.argv[5])
print(f"/GETLIST wall time: program {program*1e3:.2f} ms, reference {reference*1e3:.2f} ms, "
      f"ratio {program/reference:.2f} (target <= 1.5)")
print(f"/GETLIST peak RSS:  program {rss_p} KiB, reference {rss_r} KiB, "
      f"ratio {rss_p/rss_r:.2f} (target <= 2)")
print(f"2-second dial:      wall {wall:.2f} s, CPU {cpu*1e3:.1f} ms, "
      f"{100*cpu/wall:.2f} % of wall time (target <= 1 %)")
PY
