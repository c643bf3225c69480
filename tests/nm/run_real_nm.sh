#!/usr/bin/env bash
# Runs real_nm_test.py against Debian's NetworkManager in namespaces of its own: a network
# namespace (the host's links are never seen), a mount namespace (the system bus's socket,
# NetworkManager's run and state folders and OpenVPN's chroot are private tmpfs) and a
# process namespace, so every process the test started (NetworkManager, the OpenVPN server
# and client, hostapd) ends with it, also when it fails or is interrupted. The world is
# tests/nm/nm_world.py.
# The build tree is also installed (cmake --install) into the work folder, and the
# installed program is run there as a Linux user runs it.
# With the Windows builds and the Wine modules' build trees, the Windows program under Wine
# with the module beside it meets the same world (tests/nm/wine_hosts.py).
# Usage: bash tests/nm/run_real_nm.sh BUILD_DIR [WIN64 WINELIB64 WIN32 WINELIB32]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
wine_builds=()
for folder in "${@:2}"; do wine_builds+=("$(cd "$folder" && pwd)"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/installed" >/dev/null
unshare --net --mount --pid --fork --kill-child --mount-proc --propagation private \
  /usr/bin/python3 "$here/real_nm_test.py" "$build" "$work" "${wine_builds[@]}"
