#!/usr/bin/env bash
# The test suite, from a fresh Debian machine: installs what the named stages need
# (scripts/setup.sh), then runs them in this order. Each build tree is a preset of
# CMakePresets.json, under build/<preset>, and treats every compiler warning as an error.
#
# Usage: bash scripts/test.sh [stage ...]     (every stage when none is named)
#   format   clang-format --dry-run -Werror over the C and C++ files git knows, and no include
#            crossing the layer table (scripts/layers.py)
#   posix    the POSIX program: unit and end-to-end tests (the benchmarks are built) in a
#            UTF-8 locale, the end-to-end table again in the "C" locale (the program's ANSI
#            code page is its locale's), that app/run_first.txt is current
#            (scripts/run_order.sh --check), and the Debian packages of the release tree,
#            checked by lintian (scripts/check_packages.sh)
#   nm       the NetworkManager Remote Access library: against Debian's NetworkManager in
#            namespaces of its own (network, mount, process) on a private bus, there also as
#            the Wine module beside both Windows programs under Wine, and against
#            python-dbusmock's NetworkManager template; the Wine modules' Debian packages,
#            checked by lintian, and raviriz32-wine-setup on both programs with both
#            modules (tests/packaging/wine_setup_test.py)
#   asan     the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     the dial tests under ThreadSanitizer
#   fuzz     a short bounded run of every fuzz target over its seed corpus
#   windows  the Windows program for both targets, its release archive, and its tests
#            under Wine: x86_64 under 64-bit Wine, i686 under 32-bit Wine
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(format posix nm asan tsan fuzz windows)
declare -A need_of=([format]=format [posix]="test package" [nm]="nm windows winelib package"
                    [asan]=test [tsan]=test [fuzz]=fuzz [windows]=windows)
stages=("$@")
((${#stages[@]})) || stages=("${all_stages[@]}")
needs=()
for stage in "${stages[@]}"; do
  if [[ ! -v need_of[$stage] ]]; then
    echo "usage: $0 [stage ...]; stages: ${all_stages[*]}" >&2
    exit 2
  fi
  needs+=(${need_of[$stage]})  # split into need names
done

bash scripts/setup.sh "${needs[@]}"
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# Runs a command with the locale pinned as a user's LANG sets it.
in_locale() {
  local locale=$1
  shift
  env -u LC_ALL -u LC_CTYPE LANG="$locale" "$@"
}

run_stage() {
  case $1 in
    format)
      git ls-files -z --cached --others --exclude-standard '*.c' '*.cpp' '*.h' |
        xargs -0 clang-format --dry-run -Werror ||
        { echo "format: run clang-format -i on the files above" >&2; return 1; }
      echo "format: every file is formatted"
      python3 scripts/layers.py
      ;;
    posix)
      in_locale C.UTF-8 cmake --workflow --preset posix
      in_locale C ctest --preset posix -R '^Cases/EndToEndTest\.'
      bash scripts/run_order.sh --check
      cmake --build --preset release
      bash scripts/check_packages.sh build/release
      ;;
    nm)
      cmake --preset posix
      cmake --build --preset posix --target raviriz32 rasapi32 nmras nmras_probe nm_mapping_test \
        nm_wipe_test
      ctest --preset posix -L '^nm$'
      # The Windows programs and their launcher, and the Wine module of each architecture.
      for preset in win64 win32 winelib64 winelib32; do cmake --preset "$preset"; done
      cmake --build --preset win64 --target raviriz32 launch
      cmake --build --preset win32 --target raviriz32 launch
      cmake --build --preset winelib64
      cmake --build --preset winelib32
      bash tests/nm/run_real_nm.sh build/posix build/win64 build/winelib64 build/win32 \
        build/winelib32
      /usr/bin/python3 tests/nm/mock_nm_test.py build/posix
      # The Wine modules' packages, and the setup command on both programs with both modules.
      bash scripts/check_packages.sh build/winelib64 build/winelib32
      python3 tests/packaging/wine_setup_test.py
      ;;
    windows)
      cmake --workflow --preset win32
      cmake --workflow --preset win64
      python3 tests/wine/wine_tests.py build/win64 build/win32
      ;;
    *) cmake --workflow --preset "$1" ;;
  esac
}

for stage in "${stages[@]}"; do
  echo
  echo "=== $stage ==="
  run_stage "$stage"
done

echo
echo "test.sh: passed: ${stages[*]}"
