#!/usr/bin/env bash
# Installs, from Debian's archive, what the named needs require and the machine lacks.
# Safe to run again: it asks apt only when something is missing.
#
# Usage: bash scripts/setup.sh [--dry-run] [need ...]     (every need when none is named)
#   build    the program, the stand-in libraries and the NetworkManager library (sd-bus)
#            (scripts/demo.sh)
#   test     the POSIX test trees: GoogleTest, and Google Benchmark, whose programs they build;
#            strace, which ends a run at its write, and setpriv (util-linux), which drops root;
#            valgrind, with which scripts/run_order.sh checks the run-first order
#   format   clang-format, over the files git knows
#   fuzz     clang and its libFuzzer runtime
#   windows  the mingw-w64 compilers, Wine (32-bit too: scripts/setup_wine32.sh), a virtual
#            display and the tools of the Wine tests
#   bench    bench/program_bench.sh and the benchmark programs; valgrind (for
#            scripts/run_order.sh too) and strace, with which the script counts a run
#   nm       the NetworkManager Remote Access library (sd-bus) and its tests: a real
#            NetworkManager with its OpenVPN plugin on a private bus in a network namespace of
#            its own, an OpenVPN server (and openssl for its certificates), python-dbusmock, and
#            an 802.1X authenticator (hostapd) and supplicant
#   package  the Debian packages (cpack in a POSIX tree): dpkg-shlibdeps and file, with which
#            cpack finds what they link, and lintian, which checks them
#   winelib  the NetworkManager library as a Wine module (rasapi32.dll, ELF): winegcc and
#            Wine's import libraries for x86_64 and i386, the i386 C++ compiler and the i386
#            libsystemd it links; and for its tests a Russian desktop's locale
#            (ru_RU.UTF-8), in which Wine reads the program's Cyrillic arguments as UTF-8
# --dry-run prints the missing packages instead of installing them.
set -euo pipefail

build="build-essential cmake ninja-build pkg-config libsystemd-dev"
declare -A packages=(
  [build]="$build"
  [test]="$build googletest libgtest-dev libgmock-dev libbenchmark-dev strace util-linux valgrind"
  [format]="clang-format git python3"
  [fuzz]="$build clang libclang-rt-14-dev"
  [windows]="cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
             wine64 fonts-wine xvfb xdotool imagemagick python3"
  [bench]="$build libbenchmark-dev hyperfine time python3 strace valgrind"
  [nm]="$build googletest libgtest-dev libgmock-dev libbenchmark-dev
        network-manager network-manager-openvpn openvpn openssl dbus-daemon python3-dbusmock
        iproute2 util-linux hostapd wpasupplicant"
  [package]="$build dpkg-dev file lintian"
  [winelib]="$build wine64-tools libwine-dev libwine-dev:i386 g++-multilib libsystemd-dev:i386
             locales"
)
all_needs=(build test format fuzz windows bench nm package winelib)

usage() {
  echo "usage: $0 [--dry-run] [need ...]; needs: ${all_needs[*]}" >&2
  exit 2
}

dry_run=false
if [[ ${1-} == --dry-run ]]; then
  dry_run=true
  shift
fi
needs=("$@")
((${#needs[@]})) || needs=("${all_needs[@]}")

wanted=()
for need in "${needs[@]}"; do
  [[ -v packages[$need] ]] || usage
  wanted+=(${packages[$need]})  # split into package names
done

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})) && $dry_run; then
  echo "setup: would install ${missing[*]}"
elif ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  # The i386 packages of a need come from the machine's second architecture.
  if [[ " ${missing[*]} " == *:i386\ * ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  # NetworkManager, once installed, must not start on this machine: it would take over
  # the machine's own network. The tests start their own, in a namespace of its own; no
  # service starts during the install (policy-rc.d, honoured by invoke-rc.d and
  # deb-systemd-invoke).
  if [[ " ${needs[*]} " == *" nm "* && ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ " ${needs[*]} " == *" winelib "* ]] && ! locale -a | grep -qx ru_RU.utf8; then
  if $dry_run; then
    echo "setup: would generate the locale ru_RU.UTF-8"
  else
    localedef -i ru_RU -c -f UTF-8 ru_RU.UTF-8
  fi
fi

# The shipped 32-bit program runs under 32-bit Wine, emulated where the kernel needs it.
if [[ " ${needs[*]} " == *" windows "* ]]; then
  if $dry_run; then
    echo "setup: windows also runs scripts/setup_wine32.sh (32-bit Wine)"
  else
    bash "$(dirname "$0")/setup_wine32.sh"
  fi
fi
