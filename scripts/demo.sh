#!/usr/bin/env bash
# The program's main job, from a fresh Debian machine: installs what is missing, builds
# the program and the stand-in Remote Access library, lays out a folder the way a host
# installs the program (beside "krvmain.exe", with the library and its phone book), runs
# "/GETLIST" there and prints the result file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/demo
folder=$build/host

bash scripts/setup.sh
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVIRIZ_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target raviriz32 rasapi32

rm -rf "$folder"
mkdir -p "$folder"
cp "$build/app/raviriz32" "$build/standin/rasapi32/librasapi32.so" "$root/examples/rasphone.pbk" \
  "$folder/"
: >"$folder/krvmain.exe"  # the host's executable: the program acts only beside it

status=0
(cd "$folder" && ./raviriz32 /GETLIST /INIFILE result.ini) || status=$?
echo "demo: ran in $folder: ./raviriz32 /GETLIST /INIFILE result.ini (exit code $status)"
echo "demo: result.ini (entry names are separated by tabs, shown here as ^I; lines end in CR LF, shown as ^M\$):"
cat -A "$folder/result.ini"
