#!/usr/bin/env bash
# The program's main job, from a fresh Debian machine: installs only what building needs,
# builds the program and the stand-in Remote Access library (the release preset), lays out
# a folder the way a host installs the program (beside "krvmain.exe", with the library and
# its phone book), runs "/GETLIST" there and prints the result file.
#
# Usage: bash scripts/demo.sh [--networkmanager]
#   --networkmanager  lays out the NetworkManager Remote Access library instead of the
#                     stand-in: "/GETLIST" then lists this machine's connection profiles
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/release
folder=$root/build/demo
library=standin
case ${1-} in
  "") ;;
  --networkmanager) library=networkmanager ;;
  *) echo "usage: $0 [--networkmanager]" >&2; exit 2 ;;
esac

bash scripts/setup.sh build
cmake --preset release >/dev/null
rm -rf "$folder"
mkdir -p "$folder"
if [[ $library == standin ]]; then
  cmake --build --preset release --target raviriz32 rasapi32
  cp "$build/app/raviriz32" "$build/standin/rasapi32/librasapi32.so" "$root/examples/rasphone.pbk" \
    "$folder/"
else
  cmake --build --preset release --target raviriz32 nmras
  cp "$build/app/raviriz32" "$build/nmras/lib/librasapi32.so" "$folder/"
fi
: >"$folder/krvmain.exe"  # the host's executable: the program acts only beside it

status=0
(cd "$folder" && ./raviriz32 /GETLIST /INIFILE result.ini) || status=$?
echo "demo: ran in $folder: ./raviriz32 /GETLIST /INIFILE result.ini (exit code $status)"
echo "demo: result.ini (entry names are separated by tabs, shown here as ^I; lines end in CR LF, shown as ^M\$):"
cat -A "$folder/result.ini"
