"""The Windows program under Wine with the NetworkManager library's Wine module beside it,
as a host on Linux runs it: the x86_64 build under wine64 and the shipped i686 build under
32-bit Wine, each in a prefix of its own made once (both at the same time) on a private
Xvfb display, with the prefixes and display of tests/wine/wine_tests.py."""

import concurrent.futures
import contextlib
import os
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / 'wine'))
from wine_tests import Wine, run_program, windows_builds, windows_path  # noqa: E402

# The Wine locales of the rows: Wine gives the first the ANSI code page 1252, the second
# 1251 (scripts/setup.sh generates it, so that Wine reads arguments as UTF-8 there).
WESTERN, CYRILLIC = 'en_US.UTF-8', 'ru_RU.UTF-8'
# A run of the program, emulated i386 Wine on a busy machine included.
RUN_LIMIT = 120  # seconds


def command_line(args):
    """The host's command line: switches bare, every value quoted."""
    return ' '.join(arg if arg.startswith('/') else '"%s"' % arg for arg in args)


class WineHost:
    """One Windows build in a folder of its own with the module beside the program."""

    def __init__(self, build, module, wine, parent):
        self.build = build
        self.wine = wine
        self.folder = pathlib.Path(tempfile.mkdtemp(dir=parent, prefix=build.name + '-'))
        shutil.copy(build.program, self.folder / 'raviriz32.exe')
        (self.folder / 'krvmain.exe').write_bytes(b'')
        shutil.copy(module, self.folder / 'rasapi32.dll')
        self.result = self.folder / 'result.ini'

    @property
    def name(self):
        return self.build.name

    def run(self, *args, locale=WESTERN):
        """Runs one command; the result file's bytes, or None when none was written."""
        if self.result.exists():
            self.result.unlink()
        line = command_line(list(args) + ['/INIFILE']) + ' "%s"' % windows_path(self.result)
        completed = run_program(self.wine, self.build, self.folder, line,
                                extra_env={'LANG': locale, 'LC_ALL': locale},
                                timeout=RUN_LIMIT, capture_output=True)
        assert completed.returncode == 0, (self.name, completed.stdout, completed.stderr)
        return self.result.read_bytes() if self.result.exists() else None


@contextlib.contextmanager
def wine_hosts(work, win64, winelib64, win32, winelib32):
    """Both builds' hosts, their prefixes made side by side."""
    builds = windows_builds(pathlib.Path(win64), pathlib.Path(win32))
    modules = {'x86_64': pathlib.Path(winelib64), 'i686': pathlib.Path(winelib32)}
    modules = {name: path / 'nmras' / 'wine' / 'rasapi32.dll' for name, path in modules.items()}
    with contextlib.ExitStack() as stack:
        roots = [pathlib.Path(tempfile.mkdtemp(dir=work, prefix='wine-')) for _ in builds]
        wines = [Wine(build, root) for build, root in zip(builds, roots)]
        with concurrent.futures.ThreadPoolExecutor(len(wines)) as pool:
            entered = list(pool.map(stack.enter_context, wines))
        yield [WineHost(build, modules[build.name], wine, work)
               for build, wine in zip(builds, entered)]


def wine_builds_given(args):
    """WIN64 WINELIB64 WIN32 WINELIB32 build folders, or none."""
    if not args:
        return None
    if len(args) != 4:
        sys.exit('Wine builds: WIN64 WINELIB64 WIN32 WINELIB32')
    return [os.path.abspath(arg) for arg in args]
