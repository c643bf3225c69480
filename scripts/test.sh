#!/usr/bin/env bash
# The whole test suite, from a fresh Debian machine: installs what is missing, builds
# and tests the POSIX program, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the dial tests under ThreadSanitizer and a short run of
# each fuzz target; then builds the Windows program for both targets and tests it under
# 64-bit Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/setup.sh

stage() { echo; echo "=== $* ==="; }

configure() {  # configure <dir> <cmake args...>
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
run_tests() {  # run_tests <dir> <ctest args...>
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

stage "POSIX build and tests"
configure build/posix -DRAVIRIZ_BUILD_BENCH=ON
cmake --build build/posix -j "$jobs"
run_tests build/posix

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
configure build/asan -DRAVIRIZ_SANITIZE=address,undefined
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build/asan

stage "ThreadSanitizer: the dial tests"
configure build/tsan -DRAVIRIZ_SANITIZE=thread
cmake --build build/tsan -j "$jobs" --target tsan_tests
run_tests build/tsan -L tsan

stage "Fuzz targets: a short bounded run of each over its seed corpus"
# clang for libFuzzer; the unit libraries carry AddressSanitizer and UBSan as well.
CC=clang CXX=clang++ cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DRAVIRIZ_SANITIZE=address,undefined -DRAVIRIZ_BUILD_FUZZ=ON -DRAVIRIZ_BUILD_TESTS=OFF >/dev/null
fuzz_targets=()
for source in fuzz/*_fuzz.cpp; do fuzz_targets+=("$(basename "$source" .cpp)"); done
cmake --build build/fuzz -j "$jobs" --target "${fuzz_targets[@]}"
for target in "${fuzz_targets[@]}"; do
  # New inputs go to a scratch folder: the committed corpus is read, never written.
  scratch=$(mktemp -d)
  if ! "build/fuzz/fuzz/$target" -max_total_time=5 -artifact_prefix=build/fuzz/ \
      "$scratch" "fuzz/corpus/${target%_fuzz}" >"build/fuzz/$target.log" 2>&1; then
    tail -n 40 "build/fuzz/$target.log"
    echo "$target: failed (input saved under build/fuzz/)"
    rm -rf "$scratch"
    exit 1
  fi
  rm -rf "$scratch"
  echo "$target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "build/fuzz/$target.log")"
done

stage "Windows build (i686 and x86_64) and the tests under Wine"
for target in win32:i686 win64:x86_64; do
  cmake -S "$root" -B "build/${target%%:*}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-${target#*:}-w64-mingw32.cmake" >/dev/null
  cmake --build "build/${target%%:*}" -j "$jobs"
done
python3 tests/wine/wine_tests.py build/win64 build/win32

echo
echo "test.sh: all stages passed"
