#!/usr/bin/env python3
"""raviriz32-wine-setup against a table of folders of a Wine prefix.

The command and the modules are installed into a temporary tree by the build's own
install rules where the trees exist (build/release for the command, build/winelib32 and
build/winelib64 for the modules), else laid out by hand: the command from packaging/ and,
as modules, tiny i386 and x86_64 ELF shared objects built here. The programs are the
Windows builds' (build/win32, build/win64) where they exist, else minimal PE headers.

Each case runs the command on one folder and compares every file under the sandbox
before and after: a success changes FOLDER/rasapi32.dll alone, into the installed module
of the program's architecture; a refusal changes nothing and says why.

Usage: wine_setup_test.py   (from anywhere; it finds the source tree from its own path)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
TRIPLET = {"i386": "i386-linux-gnu", "amd64": "x86_64-linux-gnu"}
PE_MACHINE = {"i386": 0x14C, "amd64": 0x8664, "arm64": 0xAA64}
ELF_MACHINE = {"i386": 3, "amd64": 62}
WINDOWS_TREE = {"i386": "win32", "amd64": "win64"}
WINELIB_TREE = {"i386": "winelib32", "amd64": "winelib64"}


def built(path):
    return path if path.exists() else None


def windows_program(arch):
    return built(BUILD / WINDOWS_TREE[arch] / "app" / "raviriz32.exe")


def winelib_module(arch):
    return built(BUILD / WINELIB_TREE[arch] / "nmras" / "wine" / "rasapi32.dll")


def pe_header(machine, header_at=0x80):
    """The first bytes of a PE program: the DOS header pointing at the PE signature."""
    data = bytearray(header_at + 24)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, header_at)
    data[header_at:header_at + 4] = b"PE\0\0"
    struct.pack_into("<H", data, header_at + 4, machine)
    return bytes(data)


def program_bytes(kind, work):
    """raviriz32.exe of a kind: a build's own program where that tree exists."""
    if kind in WINDOWS_TREE:
        program = windows_program(kind)
        return program.read_bytes() if program else pe_header(PE_MACHINE[kind])
    return {
        "arm64": pe_header(PE_MACHINE["arm64"]),
        "text": b"not a program\n",
        "dos-only": b"MZ" + bytes(62),  # its PE offset (0) points at "MZ", not "PE"
        "short": b"MZ\x90",
        "offset-past-end": pe_header(PE_MACHINE["i386"])[:0x3C] + struct.pack("<I", 1 << 30),
        "elf": (work / "modules" / "i386" / "rasapi32.dll").read_bytes(),
    }[kind]


def elf_machine(data):
    return struct.unpack_from("<H", data, 18)[0] if data[:4] == b"\x7fELF" else None


def built_modules(work):
    """Tiny shared objects standing in for the modules where no Wine module tree exists."""
    source = work / "probe.c"
    source.write_text("int raviriz_module_probe(void) { return 1; }\n")
    for arch, flag in (("i386", "-m32"), ("amd64", "-m64")):
        out = work / "modules" / arch / "rasapi32.dll"
        out.parent.mkdir(parents=True)
        if winelib_module(arch):
            shutil.copyfile(winelib_module(arch), out)
        else:
            subprocess.run(["cc", flag, "-shared", "-nostdlib", "-fPIC", "-o", out, source],
                           check=True)
        assert elf_machine(out.read_bytes()) == ELF_MACHINE[arch], out


def install_prefix(prefix, arches, work):
    """The command and the modules of the given architectures, as installed."""
    release = BUILD / "release"
    if (release / "cmake_install.cmake").exists():
        cmake_install(release, "wine_setup", prefix)
    else:
        (prefix / "bin").mkdir(parents=True)
        shutil.copy2(ROOT / "packaging" / "raviriz32-wine-setup", prefix / "bin")
    for arch in arches:
        if winelib_module(arch):
            cmake_install(BUILD / WINELIB_TREE[arch], "wine_module", prefix)
        else:
            folder = prefix / "lib" / TRIPLET[arch] / "raviriz32" / "wine"
            folder.mkdir(parents=True)
            shutil.copyfile(work / "modules" / arch / "rasapi32.dll", folder / "rasapi32.dll")


def cmake_install(tree, component, prefix):
    subprocess.run(["cmake", "--install", tree, "--component", component, "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL)


def snapshot(top):
    """Every entry under top: a file's bytes, a link's target, or a folder."""
    entries = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = Path(folder, name)
            if path.is_symlink():
                entries[path] = ("link", os.readlink(path))
            elif path.is_dir():
                entries[path] = ("folder",)
            else:
                entries[path] = ("file", path.read_bytes())
    return entries


def differing(one, other):
    return sorted(str(path) for path in one.keys() | other.keys()
                  if one.get(path) != other.get(path))


@dataclass
class Case:
    name: str
    program: str = None  # kind of raviriz32.exe, None for none
    installed: tuple = ("i386", "amd64")
    module: str = None  # the architecture put in place; None when refused
    says: str = ""  # part of the refusal's message
    folder: str = "prefix/drive_c/Host"
    existing: str = None  # what lies at FOLDER/rasapi32.dll before: old, link, folder
    args: list = field(default=None)  # the command line, when not just the folder


CASES = [
    Case("i386 program, both modules", "i386", module="i386"),
    Case("x86_64 program, both modules", "amd64", module="amd64"),
    Case("i386 program, its module alone", "i386", ("i386",), module="i386"),
    Case("x86_64 program, its module alone", "amd64", ("amd64",), module="amd64"),
    Case("i386 program, only the x86_64 module", "i386", ("amd64",),
         says="the i386 module is not installed"),
    Case("x86_64 program, only the i386 module", "amd64", ("i386",),
         says="the amd64 module is not installed"),
    Case("an arm64 program", "arm64", says="machine 0xaa64"),
    Case("no program", None, says="no raviriz32.exe"),
    Case("a text file as the program", "text", says="not a Windows program"),
    Case("an ELF library as the program", "elf", says="not a Windows program"),
    Case("a DOS header only", "dos-only", says="not a Windows program"),
    Case("three bytes", "short", says="not a Windows program"),
    Case("a PE offset past the end", "offset-past-end", says="not a Windows program"),
    Case("no such folder", "i386", folder="prefix/drive_c/Missing", says="no such folder"),
    Case("an old module is replaced", "i386", module="i386", existing="old"),
    Case("a link in the module's place", "i386", existing="link", says="not a regular file"),
    Case("a folder in the module's place", "i386", existing="folder",
         says="not a regular file"),
    Case("a folder named like an option, with a blank and a line break", "amd64",
         module="amd64", folder="-n odd\nname"),
    Case("no folder given", "i386", args=[], says="usage"),
    Case("two folders given", "i386", args=["prefix/drive_c/Host", "x"], says="usage"),
]


def run_case(case, work):
    sandbox = Path(tempfile.mkdtemp(dir=work))
    install_prefix(sandbox / "usr", case.installed, work)
    host = sandbox / "prefix" / "drive_c" / "Host"
    folder = sandbox / case.folder
    for made in {host, folder}:
        if "Missing" not in made.name:
            made.mkdir(parents=True, exist_ok=True)
    if case.program:
        (folder if folder.exists() else host).joinpath("raviriz32.exe").write_bytes(
            program_bytes(case.program, work))
    outside = sandbox / "outside.dll"
    outside.write_bytes(b"not to be written\n")
    target = folder / "rasapi32.dll"
    if case.existing == "old":
        target.write_bytes(b"an older module\n")
    elif case.existing == "link":
        target.symlink_to(outside)
    elif case.existing == "folder":
        target.mkdir()

    before = snapshot(sandbox)
    args = [case.folder] if case.args is None else case.args
    result = subprocess.run([sandbox / "usr" / "bin" / "raviriz32-wine-setup", *args],
                            cwd=sandbox, capture_output=True, text=True)
    after = snapshot(sandbox)

    if case.module:
        expected = (sandbox / "usr" / "lib" / TRIPLET[case.module] / "raviriz32" / "wine" /
                    "rasapi32.dll").read_bytes()
        want = dict(before)
        want[target] = ("file", expected)
        if result.returncode != 0:
            return f"exit {result.returncode}: {result.stderr.strip()}"
        if after != want:
            return f"wanted {target} alone to become the {case.module} module; differ: {differing(after, want)}"
        return None
    code = 2 if case.args is not None else 1
    if result.returncode != code:
        return f"exit {result.returncode}, wanted {code}"
    if case.says not in result.stderr:
        return f"said {result.stderr.strip()!r}, wanted {case.says!r}"
    if after != before:
        return f"a refusal changed {differing(after, before)}"
    return None


def main():
    failed = []
    with tempfile.TemporaryDirectory() as temp:
        work = Path(temp)
        built_modules(work)
        for case in CASES:
            error = run_case(case, work)
            print(f"{'ok  ' if error is None else 'FAIL'} {case.name}"
                  + ("" if error is None else f": {error}"))
            if error is not None:
                failed.append(case.name)
    print("wine_setup_test: " + "; ".join(
        f"{arch}: {'built' if windows_program(arch) else 'synthetic'} program, "
        f"{'built' if winelib_module(arch) else 'stand-in'} module" for arch in TRIPLET))
    if failed:
        print(f"wine_setup_test: {len(failed)} case(s) failed", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
