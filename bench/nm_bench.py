"""The timing loop of nm_bench.sh, run inside the NetworkManager world: the program and
nmcli doing the same thing, each pair in a fresh random order per turn.

Usage: nm_bench.py RUN_FOLDER TURNS"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'nm'))

from nm_world import LAN, STORED_VPN, active_ids, nmcli, profiles, wait_until  # noqa: E402
from paired import compare  # noqa: E402

RUN, TURNS = sys.argv[1], int(sys.argv[2])
RESULT = os.path.join(RUN, 'result.ini')


def timed(command):
    """Wall time in milliseconds of one run, and its standard output."""
    start = time.perf_counter()
    completed = subprocess.run(command, cwd=RUN, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, check=True, timeout=60)
    return (time.perf_counter() - start) * 1000, completed.stdout


def program(*args):
    return ['./raviriz32', *args, '/INIFILE', RESULT]


def result():
    with open(RESULT, 'rb') as written:
        return written.read()


def vpn_down():
    """Takes the VPN down and waits until NetworkManager has settled (the VPN's own tun
    connection gone too), so every dial starts from the same state."""
    nmcli('connection', 'down', STORED_VPN, check=False)
    wait_until(lambda: active_ids() == [LAN], 'the VPN down', timeout=10)
    time.sleep(0.3)


def dial_checked(command, check_result):
    vpn_down()
    elapsed, _ = timed(command)
    if check_result:
        assert result() == b'Result=1\r\nIsConnected=1\r\n', result()
    assert STORED_VPN in active_ids(), f'{command}: the VPN is not up'
    return elapsed


def main():
    listed = sum(1 for name, _, _ in profiles())
    print(f'nm_bench: {listed} profiles (the loopback not counted), active: {active_ids()}')
    print('| Command | turns | program | nmcli | ratio of medians | median of ratios | target |')
    print('|---|---|---|---|---|---|---|')
    compare('"/GETLIST" / `nmcli -t -f NAME connection show`',
            lambda: timed(program('/GETLIST'))[0],
            lambda: timed(['nmcli', '-t', '-f', 'NAME', 'connection', 'show'])[0], TURNS, 0.6)
    compare('"/ISCONNECTED" / `nmcli -t connection show --active`',
            lambda: timed(program('/ISCONNECTED'))[0],
            lambda: timed(['nmcli', '-t', 'connection', 'show', '--active'])[0], TURNS, 0.3)
    # Each side once before timing: the plugin's first start is slow for whoever comes first.
    for check, command in ((False, ['nmcli', 'connection', 'up', STORED_VPN]),
                           (True, program('/DIALUP', '/NAME', STORED_VPN))):
        dial_checked(command, check)
    compare(f'"/DIALUP" of "{STORED_VPN}" / `nmcli connection up`',
            lambda: dial_checked(program('/DIALUP', '/NAME', STORED_VPN), True),
            lambda: dial_checked(['nmcli', 'connection', 'up', STORED_VPN], False),
            max(TURNS // 3, 5), 1.1)
    vpn_down()


if __name__ == '__main__':
    main()
