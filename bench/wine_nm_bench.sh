#!/usr/bin/env bash
# The Windows program under Wine with the NetworkManager library's Wine module beside it,
# against the same Wine run with the stand-in library: the world of the real-NetworkManager
# tests (tests/nm/nm_world.py, 34 profiles as in nm_bench.sh) in namespaces of its own, the
# x86_64 build under wine64 and the shipped i686 build under 32-bit Wine, each in one prefix
# (tests/nm/wine_hosts.py). Wall time of whole Wine runs of "/GETLIST" and "/ISCONNECTED"
# (LAN up), each pair in a fresh random order per turn; prints the medians and their ratios
# (module / stand-in). Run as root (namespaces), after scripts/setup.sh nm windows winelib.
# Usage: bash bench/wine_nm_bench.sh [turns]   (default 20; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
turns=${1:-20}

for preset in win64 win32 winelib64 winelib32; do cmake --preset "$preset" >/dev/null; done
for preset in win64 win32; do
  cmake --build --preset "$preset" --target raviriz32 launch rasapi32 >/dev/null
done
cmake --build --preset winelib64 >/dev/null
cmake --build --preset winelib32 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/world" "$work/wine"
echo "wine_nm_bench: $(git -C "$root" log -1 --format='%h %s' | cut -c1-80)"
unshare --net --mount --pid --fork --kill-child --mount-proc --propagation private \
  /usr/bin/python3 "$root/tests/nm/nm_world.py" "$work/world" --extra-profiles 30 -- \
  /usr/bin/python3 "$root/bench/wine_nm_bench.py" "$work/wine" "$turns" \
  "$root/build/win64" "$root/build/winelib64" "$root/build/win32" "$root/build/winelib32"
