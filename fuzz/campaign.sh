#!/usr/bin/env bash
# The long fuzzing campaign: each target for 10 million runs (or the time cap, in
# seconds), on a working corpus of its own seeded from fuzz/corpus/<target>, at most
# two targets at a time. Findings are written to the output folder as crash-* files.
# Usage: fuzz/campaign.sh <fuzz build folder> <output folder> [cap seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
cap=${3:-86400}
# Short inputs keep the slower targets fast; these parsers need no long ones.
declare -A max_len=([scramble]=4096 [escape_ini]=1024 [entities]=192 [markup]=256
                    [phonebook]=256 [switches]=192 [ansi_text]=256)

run_target() {
  local t=$1 start rc=0
  mkdir -p "$out/corpus/$t"
  start=$(date +%s)
  "$build/fuzz/${t}_fuzz" -runs=10000000 -max_total_time="$cap" -max_len="${max_len[$t]}" \
    -print_final_stats=1 -artifact_prefix="$out/$t-" "$out/corpus/$t" "$root/fuzz/corpus/$t" \
    >"$out/$t.log" 2>&1 || rc=$?
  echo "$t rc=$rc seconds=$(($(date +%s) - start)) $(grep -o 'cov: [0-9]* ft: [0-9]*' \
    "$out/$t.log" | tail -n 1) $(grep -h 'number_of_executed_units' "$out/$t.log")" \
    >>"$out/summary.txt"
}

lane() { for t in "$@"; do run_target "$t"; done; }

lane markup entities escape_ini scramble &
lane phonebook switches ansi_text &
wait
cat "$out/summary.txt"
