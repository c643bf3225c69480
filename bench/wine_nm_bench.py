"""The timing loop of wine_nm_bench.sh, run inside the NetworkManager world: the Windows
program under Wine with the Wine module beside it, answering from NetworkManager, against
the same program with the stand-in library answering from a phone book of the same names,
each pair in a fresh random order per turn, for each Windows build.

Usage: wine_nm_bench.py WORK_DIR TURNS WIN64 WINELIB64 WIN32 WINELIB32"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'nm'))

from nm_world import active_ids, profiles  # noqa: E402
from paired import compare  # noqa: E402
from wine_hosts import WineHost, wine_builds_given, wine_hosts  # noqa: E402

WORK, TURNS = sys.argv[1], int(sys.argv[2])
BUILDS = wine_builds_given(sys.argv[3:])
# The module's answers within this of the stand-in's.
TARGET = 1.1


def timed(host, command):
    """Wall time in milliseconds of one whole Wine run of the program."""
    start = time.perf_counter()
    host.run(command)
    return (time.perf_counter() - start) * 1000


def with_standin(host):
    """The same build with the stand-in beside the program, its phone book holding the
    names NetworkManager lists (in the code page of the runs, 1252)."""
    standin = WineHost(host.build, host.build.standin, host.wine, WORK)
    names = [name for name, _, kind in profiles() if kind == 'vpn']
    book = ''.join(f'[{name}]\n' for name in names)
    (standin.folder / 'rasphone.pbk').write_bytes(book.encode('cp1252', 'replace'))
    return standin


def main():
    print(f'wine_nm_bench: {len(profiles())} profiles, active: {active_ids()}')
    print('| Build, command | turns | module | stand-in | ratio of medians | median of ratios '
          '| target |')
    print('|---|---|---|---|---|---|---|')
    with wine_hosts(WORK, *BUILDS) as hosts:
        for host in hosts:
            standin = with_standin(host)
            for command in ('/GETLIST', '/ISCONNECTED'):
                for warm in (host, standin):
                    warm.run(command)
                compare(f'{host.name} "{command}"', lambda: timed(host, command),
                        lambda: timed(standin, command), TURNS, TARGET)


if __name__ == '__main__':
    main()
