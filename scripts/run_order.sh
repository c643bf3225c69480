#!/usr/bin/env bash
# Writes app/run_first.txt: the functions of the POSIX program that its runs execute, one
# (mangled) name a line, in the order the link lays them out: first and together
# (app/CMakeLists.txt), so a run maps a few pages of code instead of pages from all over
# the binary. Run it again after changes to what a run calls, or after a compiler
# upgrade: a listed name the release program no longer defines is a warning at its link
# (cmake/check_run_first.cmake), and a function missing from the list lies elsewhere and
# costs a run another 64 KiB of code to map. With --check it writes nothing and fails
# when the list does not hold the same names it would write (the test suite's posix
# stage runs it so); its build of the program is strict (RAVIRIZ_STRICT_RUN_FIRST), so a
# listed name the program lacks fails it already. It compares names, not their order: on
# a busy machine a run under callgrind lasts longer, which may move names in the order
# but adds none (the freeze watch's timer, armed at the 60 s timeout and pushed back by
# the loop, never fires in these runs).
#
# It builds the release preset, runs each command in a folder laid out as a host does,
# under callgrind (setup need: test or bench), and lists the functions executed, those
# most runs execute first.
# Usage: bash scripts/run_order.sh [--check]
set -euo pipefail
export LC_ALL=C  # one order of names wherever it runs
cd "$(dirname "$0")/.."
root=$PWD
list=$root/app/run_first.txt
check=false
case ${1-} in
  --check) check=true ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
command -v valgrind >/dev/null || { echo "run_order: valgrind is missing (bash scripts/setup.sh test)"; exit 1; }
# The link holds the current list against the program (cmake/check_run_first.cmake): a
# name it lacks fails the check's build; where the list is being written again, it is
# only a warning. The release preset sets the option back for the next build of the tree.
cmake --preset release -DRAVIRIZ_STRICT_RUN_FIRST="$($check && echo ON || echo OFF)" >/dev/null
built=$(cmake --build --preset release --target raviriz32 rasapi32 2>&1) || { echo "$built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
$check && list=$work/run_first.txt
cp "$root/build/release/app/raviriz32" "$root/build/release/standin/rasapi32/librasapi32.so" \
  "$work/"
# The dial takes about 2 s, as a real one does: long enough for the message loop to push
# the freeze watch's timer back however fast the machine.
sed 's/^\[Office\]$/&\nStepMs = 300/' "$root/examples/rasphone.pbk" >"$work/rasphone.pbk"
: >"$work/krvmain.exe"
cd "$work"
# The commands: after what they share, their code lies in this order ("/GETLIST", the
# command the benchmark measures, first).
commands=(
  "/GETLIST /INIFILE r.ini"
  "/ISCONNECTED /INIFILE r.ini"
  "/RASINSTALLED /INIFILE r.ini"
  "/GETUSERPASS /NAME Office /INIFILE r.ini"
  "/DIALUP /NAME Office /USER alice /PASS secret /INIFILE r.ini"
  "/HANGUP"
  "/GETLIST"
)
for i in "${!commands[@]}"; do
  # shellcheck disable=SC2086 # the command's words
  valgrind -q --tool=callgrind --demangle=no --callgrind-out-file="$work/run.$i" \
    ./raviriz32 ${commands[$i]}
done
# The function names of each profile ("fn=(id) name" or "cfn=(id) name" the first time
# an id is used). Callgrind files a name under the first object it met it in, so names
# shared with the library count too; only names the program defines are kept, since no
# other name matches at the link, and the C library's own vary with timing (a lock the
# dial's thread happens to contend). First everything the first command executes, so
# that its run's code lies in one 64 KiB span (app/CMakeLists.txt); within it and after
# it, the functions most runs execute (start-up, end, the result file) first, then by the
# first command above that executes them, so the commonest runs stay compact. A complete
# constructor or destructor (C1, D1, also of a template: C1I) is an alias of the base one
# (C2, D2), whose name the section bears: both are listed.
for i in "${!commands[@]}"; do
  sed -n "s/^c\?fn=([0-9]*) \([A-Za-z_][A-Za-z0-9_.]*\)\('[0-9]*\)\?$/\1/p" "$work/run.$i" |
    sort -u | sed "s/^/$i /"
done | awk '{ runs[$2]++; if (!($2 in first)) first[$2] = $1 }
            END { for (name in runs) print (first[name] == 0 ? 0 : 1), -runs[name], first[name], name }' |
  sort -k1,1n -k2,2n -k3,3n -k4,4 | awk '{ print $4 }' |
  sed 'p; /^_Z.*[CD]1[EI]/s/\([CD]\)1\([EI]\)/\12\2/p' | awk '!seen[$0]++' |
  grep -Fx -f <(nm --defined-only raviriz32 | awk '{ print $3 }') >"$list"
if $check; then
  diff -u <(sort "$root/app/run_first.txt") <(sort "$list") >&2 ||
    { echo "run_order: app/run_first.txt is not current: run bash scripts/run_order.sh" >&2; exit 1; }
  echo "run_order: app/run_first.txt is current"
else
  echo "run_order: $(wc -l <"$list") functions in app/run_first.txt"
fi
