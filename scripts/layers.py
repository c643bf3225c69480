#!/usr/bin/env python3
"""The layer table: which folders the code of each folder may include from, besides its own.

Run from anywhere; it checks every quoted include of the C and C++ files git knows in the
folders below and names each one that crosses the table. Tests, benchmarks and fuzz targets
reach into every layer and are not checked. The build's library dependencies
(DEPENDS in each folder's CMakeLists.txt) follow the same table.
"""
import pathlib
import re
import subprocess
import sys

# Lowest layer first. platform/ covers both backends (platform/posix, platform/win32) and
# its seams (platform/seams: what the program links, and the test controls).
LAYERS = {
    "platform": set(),  # the OS seam
    "framework": {"platform"},  # the form framework over the seam
    "common": {"framework", "platform"},  # the tool unit
    "result": {"common", "framework", "platform"},
    "ras": {"platform"},  # the Remote Access records and entry points, the dial unit
    "hint": {"common", "framework", "platform"},
    "help": {"framework", "platform"},
    "app": {"common", "framework", "help", "hint", "platform", "ras", "result"},
    # The NetworkManager Remote Access library: a product library over the records; its
    # front ends too (nmras/wine, the Wine module).
    "nmras": {"platform", "ras"},
    # The tests' world: the stand-in Remote Access and HTML Help libraries.
    "standin": {"help", "platform", "ras"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.MULTILINE)


def crossings(root):
    files = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "--",
         *(f"{layer}/*.{ext}" for layer in LAYERS for ext in ("c", "cpp", "h"))],
        cwd=root, check=True, capture_output=True, text=True).stdout.split()
    for name in files:
        layer = name.split("/", 1)[0]
        text = (root / name).read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            folder = match.group(1)
            if folder != layer and folder not in LAYERS[layer]:
                line = text.count("\n", 0, match.start()) + 1
                yield f"{name}:{line}: {layer}/ may not include from {folder}/"


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    found = list(crossings(root))
    for crossing in found:
        print(crossing, file=sys.stderr)
    if found:
        print("layers: an include crosses the table in scripts/layers.py", file=sys.stderr)
        return 1
    print("layers: every include keeps to its layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
