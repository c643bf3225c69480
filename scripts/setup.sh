#!/usr/bin/env bash
# Installs, from Debian's archive, whatever the build and the test suite need and the
# machine lacks. Safe to run again: it asks apt only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  clang-format
  # The Windows build and its tests under Wine
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine64 fonts-wine xvfb xdotool imagemagick python3
  # bench/program_bench.sh
  hyperfine time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
