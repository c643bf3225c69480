#!/usr/bin/env python3
"""The Windows build of raviriz32 under 64-bit Wine.

Usage: wine_tests.py <win64 build folder> <win32 build folder>

Checks, in this order:
  - the i686 program is a PE32 GUI executable that imports neither RASAPI32.DLL nor
    HHCTRL.OCX, and both stand-in DLLs export the eight entry points undecorated;
  - the release archive holds exactly the i686 program and the host authors' page;
  - the resources of both programs as Windows reads them: the version record carries the
    project's version, the manifest is embedded, and under it common controls 6 load and
    the hint code's theming query sees visual styles on;
  - both programs carry the crash reporter's settings as the RCDATA resource CRASHREPORT
    (the product's and the quick-freeze test build's);
  - the shared end-to-end table against the x86_64 program (tests/wine/e2e_wine.cpp),
    once with the stand-in beside it, once with no Remote Access library at all and
    once with Wine's own library, crash reports included;
  - a fault and a freeze show nothing: no window appears on the display and Wine's
    debugger is not started, the program ends with exit code 0 and leaves a report;
  - real file semantics: a result file held open by another Wine process, or carrying
    the read-only, hidden or system attribute, is written once released or cleared;
  - a result file whole or absent: a write that fails part-way (the test seam, and a
    full disk on a small tmpfs where mounting is allowed) leaves no file behind; a
    folder or the loaded library named as the result path is left as it is;
  - the fallback box on a virtual display: caption and text read from the real window,
    dismissed by a key press, nothing written, exit code 0; the hidden form off screen
    and without a taskbar button;
  - the markup examples drawn with GDI, kept as PNG files in <win64>/wine-markup/.

Everything runs in a private Wine prefix made once per run, on a private Xvfb display.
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

SOURCE = pathlib.Path(__file__).resolve().parents[2]
WINE = "/usr/lib/wine/wine64"  # the loader of Debian's wine64 package
WINESERVER = "/usr/lib/wine/wineserver64"
OBJDUMP = "x86_64-w64-mingw32-objdump"  # reads PE32 files as well
WINDRES = "x86_64-w64-mingw32-windres"  # reads the resources of both
ENTRY_POINTS = [
    "RasEnumConnectionsA", "RasHangUpA", "RasGetConnectStatusA", "RasEnumEntriesA",
    "RasGetEntryDialParamsA", "RasGetErrorStringA", "RasDialA", "RasSetEntryDialParamsA",
]
RUN_LIMIT = 60  # seconds; a run of the program takes well under one
PHONE_BOOK = b"[Office]\nUserName=alice\nPassword=s3cret\n"
GETLIST_RESULT = b"List=Office\r\n"
ATTRIBUTES = {"read-only": 0x1, "hidden": 0x2, "system": 0x4}
UNPRIVILEGED_USER = "nobody"
KEY_PRESSES = 20
KEY_PRESS_WAIT = 1  # seconds for the program to end after a press
WS_EX_APPWINDOW = 0x00040000
WS_EX_NOACTIVATE = 0x08000000

failures = []


def check(holds, what):
    print(("[ ok ] " if holds else "[FAIL] ") + what, flush=True)
    if not holds:
        failures.append(what)


def windows_path(path):
    """Wine's Z: drive is the Unix root."""
    return "Z:" + str(path).replace("/", "\\")


class Wine:
    """A private prefix and display; every Windows program of the tests runs here.

    With `user`, the programs run as that unprivileged user in a prefix of its own, on the
    display of `display_from`: root passes by the permission bits that Wine maps the
    read-only attribute to, another user does not.
    """

    def __init__(self, root, user=None, display_from=None):
        self.root = root
        self.prefix = root / "prefix"
        self.user = user
        self.xvfb = None
        self.display = display_from.display if display_from else None

    def __enter__(self):
        if self.display is None:
            self.start_display()
        # The table's ANSI texts are Windows-1252, the code page Wine gives this locale.
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        DISPLAY=self.display, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
        self.env.pop("RASAPI32_DIR", None)
        if self.user:
            self.env["HOME"] = str(self.root)
            shutil.chown(self.root, self.user, self.user_group())
        # No Mono or Gecko installer: the tests need neither.
        boot = self.run(["wineboot", "-i"], overrides="mscoree,mshtml=", timeout=300,
                        capture_output=True, text=True)
        if boot.returncode != 0:
            sys.exit("wineboot failed:\n" + boot.stdout + boot.stderr)
        return self

    def __exit__(self, *exc):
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
        return self.as_user([WINE] + [str(a) for a in args])

    def run(self, args, overrides="rasapi32=n,b", timeout=RUN_LIMIT, extra_env=None, **kwargs):
        return subprocess.run(self.command(args), env=self.environment(overrides, extra_env),
                              timeout=timeout, **kwargs)

    def start(self, args, overrides="rasapi32=n,b", extra_env=None, **kwargs):
        return subprocess.Popen(self.command(args), env=self.environment(overrides, extra_env),
                                **kwargs)


class Builds:
    def __init__(self, win64, win32):
        self.win64 = win64
        self.win32 = win32
        self.program = win64 / "app" / "raviriz32.exe"
        self.quick_freeze = win64 / "app" / "raviriz32_quick_freeze.exe"
        self.standin = win64 / "standin" / "rasapi32" / "RASAPI32.DLL"
        self.standin_without_enum = (
            win64 / "standin" / "rasapi32" / "rasapi32_without_enum_entries.DLL")
        self.helpers = win64 / "tests" / "wine"

    def helper(self, name):
        return self.helpers / (name + ".exe")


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


def check_executables(builds):
    program32 = builds.win32 / "app" / "raviriz32.exe"
    facts = pe_facts(program32)
    check("file format pei-i386" in facts, "the i686 program is a PE32 file")
    check("(Windows GUI)" in facts, "the i686 program is a GUI program")
    imports = imported_dlls(facts)
    check(not imports & {"RASAPI32.DLL", "HHCTRL.OCX"},
          "the i686 program imports neither RASAPI32.DLL nor HHCTRL.OCX (imports: %s)"
          % ", ".join(sorted(imports)))
    check(not any(name.startswith(("LIBSTDC++", "LIBGCC", "LIBWINPTHREAD")) for name in imports),
          "the i686 program needs no runtime DLL")
    facts64 = pe_facts(builds.program)
    check("(Windows GUI)" in facts64 and not imported_dlls(facts64) & {"RASAPI32.DLL", "HHCTRL.OCX"},
          "the x86_64 program is a GUI program that imports neither library")
    for build in (builds.win32, builds.win64):
        for name, timeout in (("raviriz32", 60), ("raviriz32_quick_freeze", 2)):
            program = build / "app" / (name + ".exe")
            resources = subprocess.run([WINDRES, "-i", str(program), "-O", "rc"], capture_output=True,
                                       text=True).stdout
            check('"CRASHREPORT" RCDATA' in resources
                  and '"FreezeTimeout=%d\\n"' % timeout in resources,
                  "%s carries the crash reporter's settings as an RCDATA resource (freeze "
                  "timeout %d s)" % (program.relative_to(build.parent), timeout))
        dll = build / "standin" / "rasapi32" / "RASAPI32.DLL"
        exports = exported_names(pe_facts(dll))
        check(sorted(exports) == sorted(ENTRY_POINTS),
              "%s exports the eight entry points undecorated (%s)"
              % (dll.relative_to(build.parent), ", ".join(exports)))


def cache_value(build, name):
    match = re.search(r"^%s:\w+=(.*)$" % name, (build / "CMakeCache.txt").read_text(), re.M)
    return match.group(1) if match else None


def check_release_archive(builds):
    version = cache_value(builds.win32, "CMAKE_PROJECT_VERSION")
    archive = builds.win32 / ("raviriz32-%s-win32.zip" % version)
    if not archive.exists():
        check(False, "the release archive %s exists" % archive.name)
        return
    with zipfile.ZipFile(archive) as files:
        content = {entry.filename: files.read(entry) for entry in files.infolist()
                   if not entry.is_dir()}
    for name, data in sorted(content.items()):
        print("    %s (%d bytes)" % (name, len(data)))
    folder = archive.stem + "/"
    expected = {folder + "raviriz32.exe": (builds.win32 / "app" / "raviriz32.exe").read_bytes(),
                folder + "README-host.txt": (SOURCE / "docs" / "host.md").read_bytes()}
    check(content == expected,
          "%s holds the i686 program and the host authors' page as README-host.txt, nothing "
          "else" % archive.name)


def check_resources(wine, builds):
    for build in (builds.win32, builds.win64):
        program = build / "app" / "raviriz32.exe"
        name = program.relative_to(build.parent)
        version = cache_value(build, "CMAKE_PROJECT_VERSION")
        numbers = ".".join((version.split(".") + ["0"] * 4)[:4])
        run = wine.run([builds.helper("resources"), windows_path(program)], capture_output=True,
                       text=True)
        facts = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)
        check(run.returncode == 0 and facts.get("file_version") == numbers
              and facts.get("product_version") == numbers,
              "%s: the version record holds the project's version %s (read: %s, %s)"
              % (name, numbers, facts.get("file_version"), facts.get("product_version")))
        strings = {"ProductName": "raviriz32", "OriginalFilename": "raviriz32.exe",
                   "InternalName": "raviriz32", "FileVersion": version,
                   "ProductVersion": version,
                   "CompanyName": cache_value(build, "RAVIRIZ_COMPANY")}
        read = {key: facts.get("string." + key) for key in strings}
        check(read == strings and facts.get("string.FileDescription"),
              "%s: the version strings name the product, file, version and company (read: %s)"
              % (name, read))
        check("24" in facts.get("resource_types", "").split(),
              "%s: the application manifest is embedded (resource type 24)" % name)
        check(re.search(r"\\winsxs\\[^\\]*microsoft\.windows\.common-controls_\w+_6\.",
                        facts.get("common_controls", ""), re.I),
              "%s: under its manifest, common controls 6 load (read: %s)"
              % (name, facts.get("common_controls")))
        check(facts.get("visual_styles") == "1",
              "%s: under its manifest, the hint code sees visual styles on" % name)


def run_end_to_end(wine, builds, work):
    for library, overrides in (("stand-in", "rasapi32=n,b"), ("none", "rasapi32="),
                               ("wine", "rasapi32=b")):
        folder = work / ("e2e-" + library)
        folder.mkdir()
        result = wine.run([builds.helper("e2e_wine"), library, windows_path(builds.program),
                           windows_path(builds.quick_freeze), windows_path(builds.standin),
                           windows_path(builds.standin_without_enum), windows_path(folder)],
                          overrides=overrides, timeout=600,
                          capture_output=True, text=True)
        failed = [line for line in result.stdout.splitlines() if not line.startswith("[ ok ]")]
        print("\n".join("    " + line for line in failed), flush=True)
        check(result.returncode == 0,
              "the end-to-end table with %s as the Remote Access library" % library)


def lay_out(folder, builds, standin=True, program=None):
    folder.mkdir(parents=True)
    shutil.copy(program or builds.program, folder / "raviriz32.exe")
    (folder / "krvmain.exe").write_bytes(b"")
    (folder / "rasphone.pbk").write_bytes(PHONE_BOOK)
    if standin:
        shutil.copy(builds.standin, folder / "RASAPI32.DLL")


def copy_helpers(wine, builds, folder):
    """The helpers where the prefix's user can read them; returns a Builds that uses them."""
    local = Builds(builds.win64, builds.win32)
    local.helpers = folder
    folder.mkdir(parents=True)
    for helper in ("launch", "file_attributes"):
        shutil.copy(builds.helper(helper), folder)
    for path in [folder] + list(folder.iterdir()):
        wine.give(path)
    return local


def run_program(wine, builds, folder, arguments, extra_env=None, **kwargs):
    """Runs the program with exactly this command line (Wine would re-quote argv)."""
    line = '"%s" %s' % (windows_path(folder / "raviriz32.exe"), arguments)
    return wine.run([builds.helper("launch")],
                    extra_env=dict(extra_env or {}, RAVIRIZ_COMMAND_LINE=line), cwd=folder,
                    **kwargs)


def wait_for(path, seconds=30):
    deadline = time.monotonic() + seconds
    while not path.exists():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def attributes_of(wine, builds, path):
    result = wine.run([builds.helper("file_attributes"), windows_path(path)],
                      capture_output=True, text=True)
    return int(result.stdout.strip(), 16) if result.returncode == 0 else None


def check_file_semantics(wine, builds, work):
    # Held open for the whole run: four attempts fail and the file keeps its bytes.
    folder = work / "held"
    lay_out(folder, builds)
    result_file = folder / "r.ini"
    result_file.write_bytes(b"held\r\n")
    holder = wine.start([builds.helper("hold_file"), windows_path(result_file),
                         windows_path(work / "held.ready")], stdin=subprocess.PIPE)
    try:
        ready = wait_for(work / "held.ready")
        run = run_program(wine, builds, folder, '/GETLIST /INIFILE "%s"' % windows_path(result_file))
    finally:
        holder.stdin.close()
        holder.wait(timeout=RUN_LIMIT)
    check(ready and run.returncode == 0 and result_file.read_bytes() == b"held\r\n",
          "a result file held open by another process for the whole run is left as it was")

    # Held open and carrying an attribute, released once the program clears it: the
    # attribute is cleared only after a failed first attempt, and a later one writes.
    for name, bit in ATTRIBUTES.items():
        folder = work / ("attribute-" + name)
        lay_out(folder, builds)
        result_file = folder / "r.ini"
        result_file.write_bytes(b"old\r\n")
        marker = work / (name + ".ready")
        set_ok = wine.run([builds.helper("file_attributes"), windows_path(result_file),
                           "%x" % bit]).returncode == 0
        holder = wine.start([builds.helper("hold_file"), windows_path(result_file),
                             windows_path(marker), "%x" % bit])
        try:
            ready = wait_for(marker)
            run = run_program(wine, builds, folder,
                              '/GETLIST /INIFILE "%s"' % windows_path(result_file))
        finally:
            holder.wait(timeout=RUN_LIMIT)
        attributes = attributes_of(wine, builds, result_file)
        check(set_ok and ready and run.returncode == 0 and attributes is not None
              and not attributes & bit and result_file.read_bytes() == GETLIST_RESULT,
              "a held result file with the %s attribute is written once it is released and the "
              "attribute cleared" % name)

        # The attribute alone. Wine lets an exclusive create replace such a file at once
        # (Windows refuses it), so here only the outcome can be checked, not the retry.
        folder = work / ("attribute-only-" + name)
        lay_out(folder, builds)
        result_file = folder / "r.ini"
        result_file.write_bytes(b"old\r\n")
        wine.run([builds.helper("file_attributes"), windows_path(result_file), "%x" % bit])
        run = run_program(wine, builds, folder, '/GETLIST /INIFILE "%s"' % windows_path(result_file))
        check(run.returncode == 0 and result_file.read_bytes() == GETLIST_RESULT,
              "a result file with the %s attribute is written" % name)


def check_whole_or_absent(wine, builds, work):
    folder = work / "write-faults"
    folder.mkdir()
    run = wine.run([builds.helper("write_faults"), windows_path(folder)], capture_output=True,
                   text=True)
    failed = [line for line in run.stdout.splitlines() if not line.startswith("[ ok ]")]
    print("\n".join("    " + line for line in failed), flush=True)
    check(run.returncode == 0 and "[ ok ]" in run.stdout,
          "a write that fails part-way leaves no file behind, an old one included")

    # A read-only folder named as the result path: never written, so never changed.
    folder = work / "folder-as-result"
    lay_out(folder, builds)
    target = folder / "r.ini"
    target.mkdir()
    target.chmod(0o555)  # Wine shows a folder without write permission as read-only
    before = attributes_of(wine, builds, target)
    run = run_program(wine, builds, folder, '/GETLIST /INIFILE "%s"' % windows_path(target))
    after = attributes_of(wine, builds, target)
    check(run.returncode == 0 and before is not None and before & ATTRIBUTES["read-only"]
          and after == before and target.stat().st_mode & 0o777 == 0o555
          and not any(target.iterdir()),
          "a read-only folder named as the result path is left as it is (attributes %s, then %s)"
          % (before, after))

    # The library the program has loaded, named as its result path.
    folder = work / "library-as-result"
    lay_out(folder, builds)
    library = folder / "RASAPI32.DLL"
    before = library.read_bytes()
    run = run_program(wine, builds, folder, '/GETLIST /INIFILE "%s"' % windows_path(library))
    after = library.read_bytes()
    check(run.returncode == 0 and after == before,
          "the loaded library named as the result path: exit code 0, the library left as it "
          "was (Windows refuses to write a mapped image)")

    check_full_disk(wine, builds, work)


def check_full_disk(wine, builds, work):
    """A result file on a disk that fills up part-way through the write: no file is left."""
    folder = work / "full-disk"
    lay_out(folder, builds)
    (folder / "rasphone.pbk").write_bytes(
        b"".join(b"[Entry number %d of a long phone book]\n" % i for i in range(1, 301)))
    disk = work / "small-disk"
    disk.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(disk)],
                      capture_output=True).returncode != 0:
        print("[skip] a full disk: mounting a small tmpfs is not allowed here", flush=True)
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
            run = run_program(wine, builds, folder,
                              '/GETLIST /INIFILE "%s"' % windows_path(result_file))
            names = sorted(p.name for p in disk.iterdir())
            check(run.returncode == 0 and names == ["filler"],
                  "%s: exit code 0 and no result file left (found %s)" % (label, names))
    finally:
        subprocess.run(["umount", "-l", str(disk)], check=False)


def check_read_only_refused(wine, builds, work):
    """As an unprivileged user, Wine refuses the exclusive create on a read-only file as
    Windows does: the program clears the attribute after the failed first attempt, and a
    later attempt writes the file."""
    local = copy_helpers(wine, builds, work / "helpers")
    folder = work / "read-only-refused"
    lay_out(folder, builds)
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


def check_fallback_box(wine, builds, work):
    folder = work / "fallback"
    lay_out(folder, builds)
    result_file = folder / "r.ini"
    line = '"%s" /INIFILE "%s"' % (windows_path(folder / "raviriz32.exe"),
                                   windows_path(result_file))
    program = wine.start([builds.helper("launch")], cwd=folder,
                         extra_env={"RAVIRIZ_COMMAND_LINE": line})
    try:
        report = wine.run([builds.helper("read_box"), "raviriz32", "30"], capture_output=True,
                          text=True)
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


def check_without_display(wine, builds, work):
    """Without a display no window can be made: the program reports it in one line and
    ends with exit code 0 instead of waiting forever for a close that cannot arrive."""
    folder = work / "no-display"
    lay_out(folder, builds)
    result_file = folder / "result.ini"
    run = run_program(wine, builds, folder, '/GETLIST /INIFILE "%s"' % windows_path(result_file),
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


def check_crashes_show_nothing(wine, builds, work):
    """A fault and a freeze end the program with exit code 0 and a report, while nothing
    appears on the display: no error dialog and no debugger. The freeze is the one of the
    quick-freeze build, whose two seconds come from its RCDATA resource."""
    for name, program, phone_book, command, event in (
            ("fault", builds.program, b"[Office]\nMisbehave=fault-enum-entries\n", "/GETLIST",
             "Event: access violation\n"),
            ("freeze", builds.quick_freeze, b"[Office]\nMisbehave=hang-enum-connections\n",
             "/ISCONNECTED", "Event: freeze after 2 s\n")):
        folder = work / ("crash-" + name)
        lay_out(folder, builds, program=program)
        (folder / "rasphone.pbk").write_bytes(phone_book)
        line = '"%s" %s /INIFILE "%s"' % (windows_path(folder / "raviriz32.exe"), command,
                                          windows_path(folder / "r.ini"))
        windows_before = visible_windows(wine)
        reports_before = crash_reports(wine)
        run = wine.start([builds.helper("launch")], cwd=folder,
                         extra_env={"RAVIRIZ_COMMAND_LINE": line})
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
              and all(event in report.read_text() for report in new_reports),
              "%s: one report, holding %r" % (name, event.strip()))
        check(not (folder / "r.ini").exists(), "%s: no result file" % name)


def render_markup(wine, builds, work):
    out = builds.win64 / "wine-markup"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    run = wine.run([builds.helper("render_markup"), windows_path(out)], capture_output=True,
                   text=True)
    bitmaps = sorted(out.glob("*.bmp"))
    converted = True
    for bitmap in bitmaps:
        converted &= subprocess.run(["convert", str(bitmap), str(bitmap.with_suffix(".png"))],
                                    check=False).returncode == 0
        bitmap.unlink()
    check(run.returncode == 0 and bitmaps and converted,
          "the markup examples are drawn with GDI into %d PNG files in %s" % (len(bitmaps), out))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    builds = Builds(pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve())
    check_executables(builds)
    check_release_archive(builds)
    with tempfile.TemporaryDirectory(prefix="raviriz-wine-", dir=builds.win64) as temp:
        work = pathlib.Path(temp)
        with Wine(work) as wine:
            check_resources(wine, builds)
            run_end_to_end(wine, builds, work)
            check_file_semantics(wine, builds, work)
            check_whole_or_absent(wine, builds, work)
            check_fallback_box(wine, builds, work)
            check_without_display(wine, builds, work)
            check_crashes_show_nothing(wine, builds, work)
            render_markup(wine, builds, work)
            if os.geteuid() == 0:
                # Somewhere an unprivileged user can reach (the build folder may not be).
                with tempfile.TemporaryDirectory(prefix="raviriz-wine-user-") as user_temp:
                    user_work = pathlib.Path(user_temp)
                    with Wine(user_work, user=UNPRIVILEGED_USER, display_from=wine) as user:
                        check_read_only_refused(user, builds, user_work)
            else:
                check_read_only_refused(wine, builds, work / "as-user")
    if failures:
        print("\n%d Wine check(s) failed" % len(failures))
        sys.exit(1)
    print("\nall Wine checks passed")


if __name__ == "__main__":
    main()
