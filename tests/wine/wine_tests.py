#!/usr/bin/env python3
"""The Windows builds of raviriz32 under Wine: x86_64 under 64-bit Wine, and i686, the
shipped program, under 32-bit Wine (emulated by qemu's i386 user mode where the kernel
runs no 32-bit code; scripts/setup_wine32.sh sets that up).

Usage: wine_tests.py <win64 build folder> <win32 build folder>

Every check runs on each build in turn (windows_builds), with that build's program,
stand-in and helper programs, under that build's Wine loader (CHECKS lists them):
  - the program is a PE GUI executable of its target that imports neither RASAPI32.DLL
    nor HHCTRL.OCX and needs no runtime DLL, and the stand-in DLL exports the eight entry
    points undecorated; for the shipped build, the release archive holds exactly the
    program and the host authors' page;
  - the program's resources as Windows reads them: the version record carries the
    project's version, the manifest is embedded, and under it common controls 6 load and
    the hint code's theming query sees visual styles on;
  - the program and its quick-freeze test build carry the crash reporter's settings as
    the RCDATA resource CRASHREPORT;
  - the shared end-to-end table (tests/wine/e2e_wine.cpp), once with the stand-in beside
    the program, once with no Remote Access library at all and once with Wine's own
    library, crash reports included; each case is named in the output;
  - the table's cases for the Cyrillic (1251) and Japanese (932) ANSI code pages, with the
    stand-in, each run in a locale that gives Wine that code page, the two side by side;
  - the arguments the ANSI conversions pass for each kind of code page, against the
    documented rule that Wine does not enforce (tests/wine/ansi_conversion.cpp);
  - a fault and a freeze show nothing: no window appears on the display and Wine's
    debugger is not started, the program ends with exit code 0 and leaves one report;
    so do a bad write and a stack overflow on a thread the Remote Access library starts,
    and two such threads faulting at once;
  - real file semantics: a result file held open by another Wine process, or carrying
    the read-only, hidden or system attribute, is written once released or cleared;
  - a result file whole or absent: a write that fails part-way (the test seam, and a
    full disk on a small tmpfs where mounting is allowed) leaves no file behind; a
    folder or the loaded library named as the result path is left as it is; the seam's
    file and module calls say why they fail (a held file, a missing folder, a folder, a
    name with a NUL, a missing library, each fault of the test seam);
  - the fallback box on a virtual display: caption and text read from the real window,
    dismissed by a key press, nothing written, exit code 0; the hidden form off screen
    and without a taskbar button;
  - without a display: one report line, no result file, exit code 0;
  - the markup examples drawn with GDI, kept as PNG files in <build>/wine-markup/;
  - as an unprivileged user, in a prefix of its own: a read-only result file is refused,
    its attribute cleared and the file then written.

Each build's checks share one prefix of that build's architecture, made once per run,
on a private Xvfb display.
"""

import grp
import os
import pathlib
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
from dataclasses import dataclass, replace

SOURCE = pathlib.Path(__file__).resolve().parents[2]
# The 64-bit server serves the 32-bit loader's processes as well, and runs natively.
WINESERVER = "/usr/lib/wine/wineserver64"
OBJDUMP = "x86_64-w64-mingw32-objdump"  # reads PE32 files as well
WINDRES = "x86_64-w64-mingw32-windres"  # reads the resources of both
ENTRY_POINTS = [
    "RasEnumConnectionsA", "RasHangUpA", "RasGetConnectStatusA", "RasEnumEntriesA",
    "RasGetEntryDialParamsA", "RasGetErrorStringA", "RasDialA", "RasSetEntryDialParamsA",
]
# Hang guards: a run of the program takes well under a second, about 3 s emulated, and
# far longer when the emulated Wine starts on a busy machine.
RUN_LIMIT = 180  # seconds
BOX_WAIT = 120  # seconds for the fallback box to appear
TABLE_LIMIT = 1200  # seconds for one library's share of the end-to-end table
PHONE_BOOK = b"[Office]\nUserName=alice\nPassword=s3cret\n"
GETLIST_RESULT = b"List=Office\r\n"
ATTRIBUTES = {"read-only": 0x1, "hidden": 0x2, "system": 0x4}
UNPRIVILEGED_USER = "nobody"
KEY_PRESSES = 20
KEY_PRESS_WAIT = 1  # seconds for the program to end after a press
WS_EX_APPWINDOW = 0x00040000
WS_EX_NOACTIVATE = 0x08000000

failures = []
current_build = ""  # names the build in every check's line


def check(holds, what):
    what = "%s: %s" % (current_build, what)
    print(("[ ok ] " if holds else "[FAIL] ") + what, flush=True)
    if not holds:
        failures.append(what)


def show_lines(build, lines):
    """A helper program's own report lines, indented under the build's checks."""
    for line in lines:
        print("    %s %s" % (build.name, line), flush=True)


def windows_path(path):
    """Wine's Z: drive is the Unix root."""
    return "Z:" + str(path).replace("/", "\\")


class Wine:
    """A private prefix and display for one build; its Windows programs run here.

    With `user`, the programs run as that unprivileged user in a prefix of its own, on the
    display of `display_from`: root passes by the permission bits that Wine maps the
    read-only attribute to, another user does not.
    """

    def __init__(self, build, root, user=None, display_from=None):
        self.loader = build.loader
        self.wine_arch = build.wine_arch
        self.root = root
        self.prefix = root / "prefix"
        self.user = user
        self.xvfb = None
        self.display = display_from.display if display_from else None
        self.env = None

    def __enter__(self):
        try:
            self.boot()
        except BaseException:
            self.__exit__()  # no display or server left behind by a failed start
            raise
        return self

    def boot(self):
        if self.display is None:
            self.start_display()
        # The table's ANSI texts are Windows-1252, the code page Wine gives this locale.
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEARCH=self.wine_arch,
                        WINESERVER=WINESERVER, WINEDEBUG="-all", DISPLAY=self.display,
                        LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        self.env.pop("RASAPI32_DIR", None)
        if self.user:
            self.env["HOME"] = str(self.root)
            shutil.chown(self.root, self.user, self.user_group())
        # No Mono or Gecko installer: the tests need neither.
        boot = self.run(["wineboot", "-i"], overrides="mscoree,mshtml=", timeout=300,
                        capture_output=True, text=True)
        if boot.returncode != 0:
            sys.exit("wineboot failed:\n" + boot.stdout + boot.stderr)

    def __exit__(self, *exc):
        if self.env:
            subprocess.run(self.as_user([WINESERVER, "-k"]), env=self.env, check=False)
        if self.xvfb:
            self.xvfb.send_signal(signal.SIGTERM)
            self.xvfb.wait()

    def user_group(self):
        return grp.getgrgid(pwd.getpwnam(self.user).pw_gid).gr_name

    def as_user(self, command):
        if not self.user:
            return command
        return ["setpriv", "--reuid=" + self.user, "--regid=" + self.user_group(),
                "--clear-groups"] + command

    def give(self, path):
        """Hands a file or folder to the prefix's user."""
        if self.user:
            shutil.chown(path, self.user, self.user_group())

    def start_display(self):
        # Xvfb picks a free display number and writes it to the pipe.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.display = ":" + pipe.readline().strip()

    def environment(self, overrides, extra_env):
        return dict(self.env, WINEDLLOVERRIDES=overrides, **(extra_env or {}))

    def command(self, args):
        return self.as_user([self.loader] + [str(a) for a in args])

    def run(self, args, overrides="rasapi32=n,b", timeout=RUN_LIMIT, extra_env=None,
            capture_output=False, text=False, **kwargs):
        """Runs a program to its end. Its output is captured through files, not pipes: the
        Wine system processes a program happens to start (the desktop, the services) inherit
        its standard handles and live until the prefix's last program ends, so a pipe would
        not close while, say, a box that another program shows is still open."""
        if not capture_output:
            return subprocess.run(self.command(args), env=self.environment(overrides, extra_env),
                                  timeout=timeout, **kwargs)
        with tempfile.TemporaryFile() as stdout, tempfile.TemporaryFile() as stderr:
            result = subprocess.run(self.command(args), env=self.environment(overrides, extra_env),
                                    timeout=timeout, stdout=stdout, stderr=stderr, **kwargs)
            for name, file in (("stdout", stdout), ("stderr", stderr)):
                file.seek(0)
                output = file.read()
                setattr(result, name, output.decode() if text else output)
        return result

    def start(self, args, overrides="rasapi32=n,b", extra_env=None, **kwargs):
        return subprocess.Popen(self.command(args), env=self.environment(overrides, extra_env),
                                **kwargs)


@dataclass(frozen=True)
class Build:
    """One Windows build: its folder, the Wine that runs it and the PE format it has."""
    name: str
    folder: pathlib.Path
    loader: str
    wine_arch: str
    pe_format: str
    shipped: bool = False  # the build whose release archive goes to hosts
    # How Wine names a write to a bad address. Under qemu's i386 user mode the signal
    # carries no page-fault trap number, so Wine calls it an illegal instruction.
    access_fault: str = "access violation"
    helpers: pathlib.Path = None  # where the helper programs are, when not in the build

    @property
    def program(self):
        return self.folder / "app" / "raviriz32.exe"

    @property
    def standin(self):
        return self.folder / "standin" / "rasapi32" / "RASAPI32.DLL"

    @property
    def standin_without_enum(self):
        return self.folder / "standin" / "rasapi32" / "rasapi32_without_enum_entries.DLL"

    @property
    def quick_freeze(self):
        return self.folder / "app" / "raviriz32_quick_freeze.exe"

    def helper(self, name):
        return (self.helpers or self.folder / "tests" / "wine") / (name + ".exe")


# Where the kernel runs no 32-bit code, setup_wine32.sh registers qemu for i386 programs.
I386_EMULATED = pathlib.Path("/proc/sys/fs/binfmt_misc/qemu-i386").exists()


def windows_builds(win64, win32):
    """The builds every check runs on: the x86_64 build under Debian's wine64, and the
    shipped i686 build under the 32-bit loader of wine32:i386 in a 32-bit prefix."""
    return [
        Build("x86_64", win64, "/usr/lib/wine/wine64", "win64", "pei-x86-64"),
        Build("i686", win32, "/usr/lib/wine/wine", "win32", "pei-i386", shipped=True,
              access_fault="illegal instruction" if I386_EMULATED else "access violation"),
    ]


def pe_facts(path):
    return subprocess.run([OBJDUMP, "-p", str(path)], capture_output=True, text=True,
                          check=True).stdout


def imported_dlls(facts):
    return {line.split(":", 1)[1].strip().upper() for line in facts.splitlines()
            if line.strip().startswith("DLL Name:")}


def exported_names(facts):
    names = []
    in_table = False
    for line in facts.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
        elif in_table and line.strip().startswith("["):
            names.append(line.split("]", 1)[1].strip())
        elif in_table and not line.strip():
            break
    return names


def check_executables(build):
    facts = pe_facts(build.program)
    check("file format %s" % build.pe_format in facts,
          "the program is a %s file" % build.pe_format)
    check("(Windows GUI)" in facts, "the program is a GUI program")
    imports = imported_dlls(facts)
    check(not imports & {"RASAPI32.DLL", "HHCTRL.OCX"},
          "the program imports neither RASAPI32.DLL nor HHCTRL.OCX (imports: %s)"
          % ", ".join(sorted(imports)))
    check(not any(name.startswith(("LIBSTDC++", "LIBGCC", "LIBWINPTHREAD")) for name in imports),
          "the program needs no runtime DLL")
    for program, timeout in ((build.program, 60), (build.quick_freeze, 2)):
        resources = subprocess.run([WINDRES, "-i", str(program), "-O", "rc"], capture_output=True,
                                   text=True).stdout
        check('"CRASHREPORT" RCDATA' in resources
              and '"FreezeTimeout=%d\\n"' % timeout in resources,
              "%s carries the crash reporter's settings as an RCDATA resource (freeze "
              "timeout %d s)" % (program.name, timeout))
    exports = exported_names(pe_facts(build.standin))
    check(sorted(exports) == sorted(ENTRY_POINTS),
          "the stand-in exports the eight entry points undecorated (%s)" % ", ".join(exports))


def cache_value(build, name):
    match = re.search(r"^%s:\w+=(.*)$" % name, (build.folder / "CMakeCache.txt").read_text(),
                      re.M)
    return match.group(1) if match else None


def check_release_archive(build):
    version = cache_value(build, "CMAKE_PROJECT_VERSION")
    archive = build.folder / ("raviriz32-%s-win32.zip" % version)
    if not archive.exists():
        check(False, "the release archive %s exists" % archive.name)
        return
    with zipfile.ZipFile(archive) as files:
        content = {entry.filename: files.read(entry) for entry in files.infolist()
                   if not entry.is_dir()}
    for name, data in sorted(content.items()):
        print("    %s (%d bytes)" % (name, len(data)))
    folder = archive.stem + "/"
    expected = {folder + "raviriz32.exe": build.program.read_bytes(),
                folder + "README-host.txt": (SOURCE / "docs" / "host.md").read_bytes()}
    check(content == expected,
          "%s holds the program and the host authors' page as README-host.txt, nothing "
          "else" % archive.name)


def check_resources(wine, build, work):
    version = cache_value(build, "CMAKE_PROJECT_VERSION")
    numbers = ".".join((version.split(".") + ["0"] * 4)[:4])
    run = wine.run([build.helper("resources"), windows_path(build.program)], capture_output=True,
                   text=True)
    facts = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)
    check(run.returncode == 0 and facts.get("file_version") == numbers
          and facts.get("product_version") == numbers,
          "the version record holds the project's version %s (read: %s, %s)"
          % (numbers, facts.get("file_version"), facts.get("product_version")))
    strings = {"ProductName": "raviriz32", "OriginalFilename": "raviriz32.exe",
               "InternalName": "raviriz32", "FileVersion": version,
               "ProductVersion": version,
               "CompanyName": cache_value(build, "RAVIRIZ_COMPANY")}
    read = {key: facts.get("string." + key) for key in strings}
    check(read == strings and facts.get("string.FileDescription"),
          "the version strings name the product, file, version and company (read: %s)" % read)
    check("24" in facts.get("resource_types", "").split(),
          "the application manifest is embedded (resource type 24)")
    check(re.search(r"\\winsxs\\[^\\]*microsoft\.windows\.common-controls_\w+_6\.",
                    facts.get("common_controls", ""), re.I),
          "under its manifest, common controls 6 load (read: %s)" % facts.get("common_controls"))
    check(facts.get("visual_styles") == "1",
          "under its manifest, the hint code sees visual styles on")


def e2e_table_command(build, library, folder):
    return [build.helper("e2e_wine"), library, windows_path(build.program),
            windows_path(build.quick_freeze), windows_path(build.standin),
            windows_path(build.standin_without_enum), windows_path(folder)]


def run_end_to_end(wine, build, work):
    for library, overrides in (("stand-in", "rasapi32=n,b"), ("none", "rasapi32="),
                               ("wine", "rasapi32=b")):
        folder = work / ("e2e-" + library)
        folder.mkdir()
        result = wine.run(e2e_table_command(build, library, folder),
                          overrides=overrides, timeout=TABLE_LIMIT,
                          extra_env={"RAVIRIZ_ACCESS_FAULT": build.access_fault},
                          capture_output=True, text=True)
        # Every case by name, so the output shows what ran on this build.
        show_lines(build, result.stdout.splitlines())
        check(result.returncode == 0,
              "the end-to-end table with %s as the Remote Access library" % library)


# Locales whose ANSI code page has cases of its own in the table. Wine takes the code page
# from the locale it is started in (the prefix's registry does not decide it), so one
# prefix serves them all, and the locale need not be generated on the machine.
CODE_PAGE_LOCALES = {"ru_RU.UTF-8": 1251, "ja_JP.UTF-8": 932}


def run_end_to_end_in_code_pages(wine, build, work):
    """The table's cases for other ANSI code pages, with the stand-in, one run per locale,
    the runs side by side."""
    runs = []
    for locale, code_page in CODE_PAGE_LOCALES.items():
        folder = work / ("e2e-code-page-%d" % code_page)
        folder.mkdir()
        output = tempfile.TemporaryFile()
        process = wine.start(e2e_table_command(build, "stand-in", folder),
                             extra_env={"LANG": locale, "LC_ALL": locale}, stdout=output,
                             stderr=subprocess.STDOUT)
        runs.append((code_page, process, output))
    for code_page, process, output in runs:
        try:
            process.wait(timeout=TABLE_LIMIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        output.seek(0)
        lines = output.read().decode(errors="replace").splitlines()
        output.close()
        show_lines(build, lines)
        check(process.returncode == 0 and any("ANSI code page %d:" % code_page in line
                                              for line in lines),
              "the end-to-end table's cases for ANSI code page %d, in that code page"
              % code_page)


def check_ansi_conversion(wine, build, work):
    run = wine.run([build.helper("ansi_conversion")], capture_output=True, text=True)
    show_lines(build, [line for line in run.stdout.splitlines() if not line.startswith("[ ok ]")])
    check(run.returncode == 0 and "[ ok ]" in run.stdout,
          "the ANSI conversions pass the arguments each kind of code page accepts (%d checks)"
          % run.stdout.count("[ ok ]"))


def lay_out(folder, build, standin=True, program=None):
    folder.mkdir(parents=True)
    shutil.copy(program or build.program, folder / "raviriz32.exe")
    (folder / "krvmain.exe").write_bytes(b"")
    (folder / "rasphone.pbk").write_bytes(PHONE_BOOK)
    if standin:
        shutil.copy(build.standin, folder / "RASAPI32.DLL")


def copy_helpers(wine, build, folder):
    """The helpers where the prefix's user can read them; returns a Build that uses them."""
    local = replace(build, helpers=folder)
    folder.mkdir(parents=True)
    for helper in ("launch", "file_attributes"):
        shutil.copy(build.helper(helper), folder)
    for path in [folder] + list(folder.iterdir()):
        wine.give(path)
    return local


def run_program(wine, build, folder, arguments, extra_env=None, **kwargs):
    """Runs the program with exactly this command line (Wine would re-quote argv)."""
    line = '"%s" %s' % (windows_path(folder / "raviriz32.exe"), arguments)
    return wine.run([build.helper("launch")],
                    extra_env=dict(extra_env or {}, RAVIRIZ_COMMAND_LINE=line), cwd=folder,
                    **kwargs)


def wait_for(path, seconds=30):
    deadline = time.monotonic() + seconds
    while not path.exists():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def attributes_of(wine, build, path):
    result = wine.run([build.helper("file_attributes"), windows_path(path)],
                      capture_output=True, text=True)
    return int(result.stdout.strip(), 16) if result.returncode == 0 else None


def check_file_semantics(wine, build, work):
    # Held open for the whole run: four attempts fail and the file keeps its bytes.
    folder = work / "held"
    lay_out(folder, build)
    result_file = folder / "r.ini"
    result_file.write_bytes(b"held\r\n")
    holder = wine.start([build.helper("hold_file"), windows_path(result_file),
                         windows_path(work / "held.ready")], stdin=subprocess.PIPE)
    try:
        ready = wait_for(work / "held.ready")
        run = run_program(wine, build, folder, '/GETLIST /INIFILE "%s"' % windows_path(result_file))
    finally:
        holder.stdin.close()
        holder.wait(timeout=RUN_LIMIT)
    check(ready and run.returncode == 0 and result_file.read_bytes() == b"held\r\n",
          "a result file held open by another process for the whole run is left as it was")

    # Held open and carrying an attribute, released once the program clears it: the
    # attribute is cleared only after a failed first attempt, and a later one writes.
    for name, bit in ATTRIBUTES.items():
        folder = work / ("attribute-" + name)
        lay_out(folder, build)
        result_file = folder / "r.ini"
        result_file.write_bytes(b"old\r\n")
        marker = work / (name + ".ready")
        set_ok = wine.run([build.helper("file_attributes"), windows_path(result_file),
                           "%x" % bit]).returncode == 0
        holder = wine.start([build.helper("hold_file"), windows_path(result_file),
                             windows_path(marker), "%x" % bit])
        try:
            ready = wait_for(marker)
            run = run_program(wine, build, folder,
                              '/GETLIST /INIFILE "%s"' % windows_path(result_file))
        finally:
            holder.wait(timeout=RUN_LIMIT)
        attributes = attributes_of(wine, build, result_file)
        check(set_ok and ready and run.returncode == 0 and attributes is not None
              and not attributes & bit and result_file.read_bytes() == GETLIST_RESULT,
              "a held result file with the %s attribute is written once it is released and the "
              "attribute cleared" % name)

        # The attribute alone. Wine lets an exclusive create replace such a file at once
        # (Windows refuses it), so here only the outcome can be checked, not the retry.
        folder = work / ("attribute-only-" + name)
        lay_out(folder, build)
        result_file = folder / "r.ini"
        result_file.write_bytes(b"old\r\n")
        wine.run([build.helper("file_attributes"), windows_path(result_file), "%x" % bit])
        run = run_program(wine, build, folder, '/GETLIST /INIFILE "%s"' % windows_path(result_file))
        check(run.returncode == 0 and result_file.read_bytes() == GETLIST_RESULT,
              "a result file with the %s attribute is written" % name)


def check_whole_or_absent(wine, build, work):
    folder = work / "write-faults"
    folder.mkdir()
    run = wine.run([build.helper("write_faults"), windows_path(folder)], capture_output=True,
                   text=True)
    failed = [line for line in run.stdout.splitlines() if not line.startswith("[ ok ]")]
    show_lines(build, failed)
    check(run.returncode == 0 and "[ ok ]" in run.stdout,
          "a write that fails part-way leaves no file behind, an old one included, and each "
          "failure of a file or module call says why")

    # A read-only folder named as the result path: never written, so never changed.
    folder = work / "folder-as-result"
    lay_out(folder, build)
    target = folder / "r.ini"
    target.mkdir()
    target.chmod(0o555)  # Wine shows a folder without write permission as read-only
    before = attributes_of(wine, build, target)
    run = run_program(wine, build, folder, '/GETLIST /INIFILE "%s"' % windows_path(target))
    after = attributes_of(wine, build, target)
    check(run.returncode == 0 and before is not None and before & ATTRIBUTES["read-only"]
          and after == before and target.stat().st_mode & 0o777 == 0o555
          and not any(target.iterdir()),
          "a read-only folder named as the result path is left as it is (attributes %s, then %s)"
          % (before, after))

    # The library the program has loaded, named as its result path.
    folder = work / "library-as-result"
    lay_out(folder, build)
    library = folder / "RASAPI32.DLL"
    before = library.read_bytes()
    run = run_program(wine, build, folder, '/GETLIST /INIFILE "%s"' % windows_path(library))
    after = library.read_bytes()
    check(run.returncode == 0 and after == before,
          "the loaded library named as the result path: exit code 0, the library left as it "
          "was (Windows refuses to write a mapped image)")

    check_full_disk(wine, build, work)


def check_full_disk(wine, build, work):
    """A result file on a disk that fills up part-way through the write: no file is left."""
    folder = work / "full-disk"
    lay_out(folder, build)
    (folder / "rasphone.pbk").write_bytes(
        b"".join(b"[Entry number %d of a long phone book]\n" % i for i in range(1, 301)))
    disk = work / "small-disk"
    disk.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(disk)],
                      capture_output=True).returncode != 0:
        print("[skip] %s: a full disk: mounting a small tmpfs is not allowed here" % build.name,
              flush=True)
        return
    try:
        filler = disk / "filler"
        with open(filler, "wb", buffering=0) as out:
            try:
                while True:
                    out.write(b"x" * 4096)
            except OSError:
                pass
        for room, label in ((0, "a full disk"), (8192, "a disk with room for part of it")):
            os.truncate(filler, max(filler.stat().st_size - room, 0))
            result_file = disk / "r.ini"
            run = run_program(wine, build, folder,
                              '/GETLIST /INIFILE "%s"' % windows_path(result_file))
            names = sorted(p.name for p in disk.iterdir())
            check(run.returncode == 0 and names == ["filler"],
                  "%s: exit code 0 and no result file left (found %s)" % (label, names))
    finally:
        subprocess.run(["umount", "-l", str(disk)], check=False)


def check_read_only_refused(wine, build, work):
    """As an unprivileged user, Wine refuses the exclusive create on a read-only file as
    Windows does: the program clears the attribute after the failed first attempt, and a
    later attempt writes the file."""
    local = copy_helpers(wine, build, work / "helpers")
    folder = work / "read-only-refused"
    lay_out(folder, build)
    result_file = folder / "r.ini"
    result_file.write_bytes(b"old\r\n")
    for path in [folder] + list(folder.iterdir()):
        wine.give(path)
    result_file.chmod(0o644)
    set_ok = wine.run([local.helper("file_attributes"), windows_path(result_file),
                       "%x" % ATTRIBUTES["read-only"]]).returncode == 0
    run = run_program(wine, local, folder, '/GETLIST /INIFILE "%s"' % windows_path(result_file))
    attributes = attributes_of(wine, local, result_file)
    check(set_ok and run.returncode == 0 and attributes is not None
          and not attributes & ATTRIBUTES["read-only"]
          and result_file.read_bytes() == GETLIST_RESULT,
          "as an unprivileged user, a read-only result file is refused, cleared and then "
          "written")


def parse_box_report(text):
    facts = {}
    windows = []
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key == "window":
            class_name, caption, rect, style, ex_style, visible, owner = value.split("|")
            windows.append({"class": class_name, "caption": caption,
                            "rect": [int(n) for n in rect.split()], "style": int(style, 16),
                            "ex_style": int(ex_style, 16), "visible": visible == "1",
                            "owner": owner})
        else:
            facts[key] = value
    return facts, windows


def xdotool(wine, *args):
    return subprocess.run(["xdotool"] + list(args), env=wine.env, capture_output=True, text=True,
                          timeout=RUN_LIMIT)


def check_fallback_box(wine, build, work):
    folder = work / "fallback"
    lay_out(folder, build)
    result_file = folder / "r.ini"
    line = '"%s" /INIFILE "%s"' % (windows_path(folder / "raviriz32.exe"),
                                   windows_path(result_file))
    program = wine.start([build.helper("launch")], cwd=folder,
                         extra_env={"RAVIRIZ_COMMAND_LINE": line})
    try:
        report = wine.run([build.helper("read_box"), "raviriz32", str(BOX_WAIT)],
                          capture_output=True, text=True)
        facts, windows = parse_box_report(report.stdout)
        check(report.returncode == 0, "the fallback box appears, with the caption raviriz32")
        check(facts.get("box.text") == "RasInstalled=1",
              "the box's text is RasInstalled=1 (read: %r)" % facts.get("box.text"))
        check(facts.get("box.topmost") == "1", "the system-modal box stays above other windows")

        left, _, width, _ = [int(n) for n in facts.get("virtual", "0 0 0 0").split()]
        forms = [w for w in windows if w["caption"] == "raviriz32.exe"]
        applications = [w for w in windows if w["caption"] == "raviriz32"]
        check(len(forms) == 1, "the hidden form exists while the box is open")
        for form in forms:
            check(form["rect"][0] >= left + width and form["rect"][0] == width + 10,
                  "the hidden form lies right of the virtual screen, at its width plus 10 "
                  "(form at %d, virtual screen from %d, %d wide)" % (form["rect"][0], left, width))
            check(not form["ex_style"] & WS_EX_APPWINDOW and form["ex_style"] & WS_EX_NOACTIVATE,
                  "the hidden form has no taskbar style and is never activated (ex style %x)"
                  % form["ex_style"])
            check(form["owner"] != "" and any(a["class"] == form["owner"] for a in applications),
                  "the hidden form is owned by the application window")
        check(any(a["visible"] for a in applications),
              "the application window is shown while the box is open")

        # Xvfb runs no window manager: focus the box's X window, then send it the key. The
        # box may show before its X window takes input, so the press is repeated until the
        # program has gone.
        xwindow = facts.get("box.xwindow", "0")
        presses = 0
        while program.poll() is None and presses < KEY_PRESSES:
            xdotool(wine, "windowfocus", xwindow)
            xdotool(wine, "key", "--window", xwindow, "Return")
            presses += 1
            try:
                program.wait(timeout=KEY_PRESS_WAIT)
            except subprocess.TimeoutExpired:
                pass
        check(program.poll() == 0,
              "a key press dismisses the box and the program then ends with exit code 0 "
              "(%d press(es), exit code %s)" % (presses, program.poll()))
        check(not result_file.exists(), "the fallback writes no result file")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def check_without_display(wine, build, work):
    """Without a display no window can be made: the program reports it in one line and
    ends with exit code 0 instead of waiting forever for a close that cannot arrive."""
    folder = work / "no-display"
    lay_out(folder, build)
    result_file = folder / "result.ini"
    run = run_program(wine, build, folder, '/GETLIST /INIFILE "%s"' % windows_path(result_file),
                      extra_env={"DISPLAY": ""}, capture_output=True)
    check(run.returncode == 0, "without a display: exit code 0")
    check(run.stderr.count(b"raviriz32: ") == 1, "without a display: one report line")
    check(not result_file.exists(), "without a display: no result file")


def visible_windows(wine):
    """The X ids of the top-level windows shown on the display."""
    found = xdotool(wine, "search", "--onlyvisible", "--maxdepth", "1", "--name", "")
    return set(found.stdout.split())


def debugger_running(wine):
    """Whether Wine's debugger runs in this prefix: Wine starts it for an exception that
    nothing handled, and it shows the crash dialog."""
    prefix = ("WINEPREFIX=%s" % wine.prefix).encode()
    for process in pathlib.Path("/proc").iterdir():
        try:
            if (process.name.isdigit() and b"winedbg" in (process / "cmdline").read_bytes()
                    and prefix in (process / "environ").read_bytes().split(b"\0")):
                return True
        except OSError:
            continue
    return False


def crash_reports(wine):
    """The crash reports in the temporary folder of the prefix's user."""
    return set(wine.prefix.glob("drive_c/users/*/Temp/raviriz32-*.txt"))


@dataclass(frozen=True)
class CrashRow:
    """A run that ends in a fault or a freeze: its program, phone book, Remote Access
    library (the stand-in, or one whose own threads fault, as RAVIRIZ_THREAD_FAULT says)
    and the event its one report names."""
    name: str
    quick_freeze: bool
    phone_book: bytes
    command: str
    event: str
    thread_fault: str = None
    not_here: str = None  # why this Wine cannot show it


# 32-bit Wine keeps no stack back for a thread's handlers (SetThreadStackGuarantee), so a
# thread that overflows ends before any handler runs; the 64-bit build marks the kept-back
# part with a guard page instead, which 32-bit Wine under qemu cannot handle.
I686_THREAD_OVERFLOW = ("32-bit Wine ends a thread whose stack overflows before any handler "
                        "runs (docs/crashes.md)")


def crash_rows(build):
    return [
        CrashRow("fault", False, b"[Office]\nMisbehave=fault-enum-entries\n", "/GETLIST",
                 "Event: %s\n" % build.access_fault),
        CrashRow("freeze", True, b"[Office]\nMisbehave=hang-enum-connections\n",
                 "/ISCONNECTED", "Event: freeze after 2 s\n"),
        CrashRow("bad write on a library thread", False, PHONE_BOOK, "/GETLIST",
                 "Event: %s\n" % build.access_fault, thread_fault="write"),
        CrashRow("stack overflow on a library thread", False, PHONE_BOOK, "/GETLIST",
                 "Event: stack overflow\n", thread_fault="overflow",
                 not_here=I686_THREAD_OVERFLOW if build.wine_arch == "win32" else None),
        CrashRow("two library threads faulting at once", False, PHONE_BOOK, "/GETLIST",
                 "Event: %s\n" % build.access_fault, thread_fault="two-writes"),
    ]


def check_crashes_show_nothing(wine, build, work):
    """A fault and a freeze end the program with exit code 0 and one report, while nothing
    appears on the display: no error dialog and no debugger. The freeze is the one of the
    quick-freeze build, whose two seconds come from its RCDATA resource; the library-thread
    rows load a library whose threads fault (tests/faults)."""
    for row in crash_rows(build):
        name = row.name
        if row.not_here:
            print("[skip] %s: %s: %s" % (build.name, name, row.not_here), flush=True)
            continue
        folder = work / ("crash-" + name.replace(" ", "-"))
        lay_out(folder, build, program=build.quick_freeze if row.quick_freeze else None)
        (folder / "rasphone.pbk").write_bytes(row.phone_book)
        extra_env = {"RAVIRIZ_COMMAND_LINE": '"%s" %s /INIFILE "%s"' % (
            windows_path(folder / "raviriz32.exe"), row.command, windows_path(folder / "r.ini"))}
        if row.thread_fault:
            shutil.copy(build.folder / "tests" / "wine" / "faults" / "RASAPI32.DLL",
                        folder / "RASAPI32.DLL")
            extra_env["RAVIRIZ_THREAD_FAULT"] = row.thread_fault
        windows_before = visible_windows(wine)
        reports_before = crash_reports(wine)
        run = wine.start([build.helper("launch")], cwd=folder, extra_env=extra_env)
        shown = set()
        debugger = False
        deadline = time.monotonic() + RUN_LIMIT
        while run.poll() is None and time.monotonic() < deadline:
            for window in visible_windows(wine) - windows_before:
                shown.add(xdotool(wine, "getwindowname", window).stdout.strip())
            debugger |= debugger_running(wine)
            time.sleep(0.05)
        if run.poll() is None:
            run.kill()
        run.wait()
        debugger |= debugger_running(wine)
        # The hidden form is shown off screen, at the virtual screen's width plus 10.
        shown.discard("raviriz32.exe")
        new_reports = crash_reports(wine) - reports_before
        check(run.returncode == 0, "%s: the program ends with exit code 0" % name)
        check(not shown, "%s: no window appears on the display (seen: %s)"
              % (name, ", ".join(sorted(shown)) or "none"))
        check(not debugger, "%s: Wine's debugger is not started" % name)
        check(len(new_reports) == 1
              and all(row.event in report.read_text() for report in new_reports),
              "%s: one report, holding %r (found %d)" % (name, row.event.strip(),
                                                         len(new_reports)))
        check(not (folder / "r.ini").exists(), "%s: no result file" % name)


def check_guard_handover(wine, build, work):
    """A fault before the guard thread starts is reported by the faulting thread itself;
    once the guard thread runs, by the guard thread. Either way exit code 0."""
    for mode, reporter in (("early", "the faulting thread"), ("started", "another thread")):
        run = wine.run([build.helper("guard_handover"), mode], capture_output=True, text=True)
        check(run.returncode == 0 and "reported by %s\n" % reporter in run.stdout
              and "unhandled" not in run.stdout,
              "a fault of the main thread %s the guard thread starts is reported by %s "
              "(exit code %d, output %r)" % ("before" if mode == "early" else "after", reporter,
                                             run.returncode, run.stdout))


def render_markup(wine, build, work):
    out = build.folder / "wine-markup"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    run = wine.run([build.helper("render_markup"), windows_path(out)], capture_output=True,
                   text=True)
    bitmaps = sorted(out.glob("*.bmp"))
    converted = True
    for bitmap in bitmaps:
        converted &= subprocess.run(["convert", str(bitmap), str(bitmap.with_suffix(".png"))],
                                    check=False).returncode == 0
        bitmap.unlink()
    check(run.returncode == 0 and bitmaps and converted,
          "the markup examples are drawn with GDI into %d PNG files in %s" % (len(bitmaps), out))


def check_as_unprivileged_user(wine, build, work):
    if os.geteuid() != 0:
        check_read_only_refused(wine, build, work / "as-user")
        return
    # Somewhere an unprivileged user can reach (the build folder may not be).
    with tempfile.TemporaryDirectory(prefix="raviriz-wine-user-") as user_temp:
        user_work = pathlib.Path(user_temp)
        with Wine(build, user_work, user=UNPRIVILEGED_USER, display_from=wine) as user:
            check_read_only_refused(user, build, user_work)


# The checks that run in a build's prefix, in this order, each as check(wine, build, work).
CHECKS = [
    check_resources,
    run_end_to_end,
    run_end_to_end_in_code_pages,
    check_ansi_conversion,
    check_file_semantics,
    check_whole_or_absent,
    check_fallback_box,
    check_without_display,
    check_crashes_show_nothing,
    check_guard_handover,
    render_markup,
    check_as_unprivileged_user,
]


def run_checks(build):
    global current_build
    current_build = build.name
    print("\n--- %s: %s under %s ---" % (build.name, build.program, build.loader), flush=True)
    started = time.monotonic()
    check_executables(build)
    if build.shipped:
        check_release_archive(build)
    with tempfile.TemporaryDirectory(prefix="raviriz-wine-", dir=build.folder) as temp:
        work = pathlib.Path(temp)
        with Wine(build, work) as wine:
            for run_check in CHECKS:
                check_started = time.monotonic()
                run_check(wine, build, work)
                print("    %s: %s took %.0f s" % (build.name, run_check.__name__,
                                               time.monotonic() - check_started), flush=True)
    print("--- %s: done in %.0f s ---" % (build.name, time.monotonic() - started), flush=True)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    for build in windows_builds(pathlib.Path(sys.argv[1]).resolve(),
                                pathlib.Path(sys.argv[2]).resolve()):
        run_checks(build)
    if failures:
        print("\n%d Wine check(s) failed" % len(failures))
        sys.exit(1)
    print("\nall Wine checks passed")


if __name__ == "__main__":
    main()
