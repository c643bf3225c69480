#!/usr/bin/env bash
# Makes the Debian packages of the named build trees (cpack; the trees must be built) and
# checks each with lintian: an error or a warning fails (setup need: package).
# Usage: bash scripts/check_packages.sh TREE...
set -euo pipefail
(($#)) || { echo "usage: $0 TREE..." >&2; exit 2; }
for tree in "$@"; do
  made=$(cd "$tree" && cpack | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
  [[ -n $made ]] || { echo "check_packages: cpack made no package in $tree" >&2; exit 1; }
  while IFS= read -r package; do
    echo "check_packages: ${package#"$PWD"/}"
    dpkg-deb -f "$package" Architecture Multi-Arch Depends Recommends | sed 's/^/  /'
    lintian --fail-on error,warning "$package"
  done <<<"$made"
done
