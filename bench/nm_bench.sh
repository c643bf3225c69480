#!/usr/bin/env bash
# The program with the NetworkManager library side by side with nmcli, on the same
# NetworkManager: the world of the real-NetworkManager tests (tests/nm/nm_world.py: a
# private bus, a LAN that is up, a real OpenVPN server on 127.0.0.1) in namespaces of its
# own, with 34 profiles (the LAN, the tests' three VPNs and 30 more stored-password VPNs).
# Wall time of whole processes, each pair run in turn in a fresh random order:
#   "/GETLIST"                   against  nmcli -t -f NAME connection show
#   "/ISCONNECTED" (LAN up)      against  nmcli -t connection show --active
#   "/DIALUP" of "Office VPN"    against  nmcli connection up "Office VPN"
#     (a VPN with its password stored; taken down with nmcli between runs, and each run
#     checked: the VPN is up after it, the program wrote Result=1)
# Prints the medians and their ratios (program / nmcli). Run as root (namespaces).
# Usage: bash bench/nm_bench.sh [--build BUILD_DIR] [turns]   (default: the release tree,
# built here; 40 turns, a third of them for the dial)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=
if [[ ${1:-} == --build ]]; then
  build=$(cd "$2" && pwd)
  shift 2
fi
turns=${1:-40}

for tool in nmcli NetworkManager openvpn openssl dbus-daemon hostapd unshare; do
  command -v "$tool" >/dev/null || { echo "nm_bench: $tool is missing (bash scripts/setup.sh nm)"; exit 1; }
done

if [[ -z $build ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target raviriz32 nmras >/dev/null
  build=$root/build/release
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=$work/run
mkdir "$run" "$work/world"
cp "$build/app/raviriz32" "$build/nmras/lib/librasapi32.so" "$run/"
: >"$run/krvmain.exe"

echo "nm_bench: $(git -C "$root" log -1 --format='%h %s' | cut -c1-80)"
unshare --net --mount --pid --fork --kill-child --mount-proc --propagation private \
  /usr/bin/python3 "$root/tests/nm/nm_world.py" "$work/world" --extra-profiles 30 -- \
  /usr/bin/python3 "$root/bench/nm_bench.py" "$run" "$turns"
