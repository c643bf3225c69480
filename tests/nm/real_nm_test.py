"""The NetworkManager library against a real NetworkManager: Debian's NetworkManager on a
private system bus, in network, mount and process namespaces of the test's own (started
by run_real_nm.sh), with the keyfile plugin over a temporary folder. Profiles are
brought up and down through the program, and its result files compared byte for byte.

Usage (inside the namespaces): real_nm_test.py BUILD_DIR WORK_DIR; the build tree is
installed under WORK_DIR/installed."""

import os
import shutil
import subprocess
import sys
import time
import unittest

import dbus

from nmtest import ProgramFolder, line, nm_library, standin_answer

BUILD, WORK = sys.argv[1], sys.argv[2]
BUS_SOCKET = os.path.join(WORK, 'system_bus')
NM_LOG = os.path.join(WORK, 'NetworkManager.log')
STARTUP_TIMEOUT = 20
# A veth pair for wired 802.1X: hostapd authenticates on one end ("bob", EAP-MD5), the
# supplicant NetworkManager drives on the other.
SUPPLICANT_LINK, AUTHENTICATOR_LINK = 'rzveth0', 'rzveth1'
EAP_USER, EAP_PASSWORD = 'bob', 'pa55 word'

BUS_CONFIG = f'''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={BUS_SOCKET}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_requested_reply="true"/>
  </policy>
</busconfig>
'''

# No DNS, host name or polkit business: this NetworkManager only manages profiles.
NM_CONFIG = f'''[main]
plugins=keyfile
no-auto-default=*
auth-polkit=false
dns=none
rc-manager=unmanaged
hostname-mode=none
[keyfile]
path={os.path.join(WORK, 'profiles')}
unmanaged-devices=interface-name:{AUTHENTICATOR_LINK}
[logging]
level=INFO
'''

started = []


def start(command, **kwargs):
    process = subprocess.Popen(command, **kwargs)
    started.append(process)
    return process


def wait_until(condition, what, timeout=STARTUP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.05)


def nmcli(*args):
    return subprocess.run(['nmcli', *args], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=STARTUP_TIMEOUT).stdout.decode()


def nm_running():
    completed = subprocess.run(['nmcli', '-t', '-f', 'RUNNING', 'general'], check=False,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b'running' in completed.stdout


def setUpModule():
    # NetworkManager's own run and state folders, over the host's: it writes there.
    for folder in ('/run', '/var/lib/NetworkManager'):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(['mount', '-t', 'tmpfs', 'tmpfs', folder], check=True)
    # The namespace's own links in /sys, read-only: NetworkManager then takes links as
    # they come instead of waiting for udev, which does not run here.
    subprocess.run(['mount', '-t', 'sysfs', '-o', 'ro', 'sysfs', '/sys'], check=True)
    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
    for name, text in (('bus.conf', BUS_CONFIG), ('NetworkManager.conf', NM_CONFIG)):
        with open(os.path.join(WORK, name), 'w', encoding='utf-8') as config:
            config.write(text)
    os.makedirs(os.path.join(WORK, 'profiles'))
    os.makedirs(os.path.join(WORK, 'conf.d'))
    start(['dbus-daemon', '--config-file=' + os.path.join(WORK, 'bus.conf'), '--nofork',
           '--nopidfile'], stderr=subprocess.DEVNULL)
    wait_until(lambda: os.path.exists(BUS_SOCKET), 'the private bus')
    os.environ['DBUS_SYSTEM_BUS_ADDRESS'] = 'unix:path=' + BUS_SOCKET
    start_authenticator()
    confd = os.path.join(WORK, 'conf.d')
    with open(NM_LOG, 'wb') as log:
        start(['NetworkManager', '--debug', '--config=' + os.path.join(WORK, 'NetworkManager.conf'),
               '--config-dir=' + confd, '--system-config-dir=' + confd,
               '--intern-config=' + os.path.join(WORK, 'intern.conf'),
               '--state-file=' + os.path.join(WORK, 'NetworkManager.state'),
               '--pid-file=' + os.path.join(WORK, 'NetworkManager.pid')],
              stdout=log, stderr=subprocess.STDOUT)
    wait_until(nm_running, 'NetworkManager')


def start_authenticator():
    subprocess.run(['ip', 'link', 'add', SUPPLICANT_LINK, 'type', 'veth', 'peer', 'name',
                    AUTHENTICATOR_LINK], check=True)
    subprocess.run(['ip', 'link', 'set', AUTHENTICATOR_LINK, 'up'], check=True)
    users = os.path.join(WORK, 'eap_users')
    with open(users, 'w', encoding='utf-8') as file:
        file.write(f'"{EAP_USER}" MD5 "{EAP_PASSWORD}"\n')
    config = os.path.join(WORK, 'hostapd.conf')
    with open(config, 'w', encoding='utf-8') as file:
        file.write(f'interface={AUTHENTICATOR_LINK}\ndriver=wired\nieee8021x=1\neap_server=1\n'
                   f'eap_user_file={users}\n')
    start(['hostapd', config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The supplicant on the private bus, where NetworkManager looks for it.
    start(['wpa_supplicant', '-u'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tearDownModule():
    for process in reversed(started):
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def profile_ids_in_nm_order():
    """The profile names as NetworkManager lists them, read without our library; the
    loopback's is not an entry."""
    bus = dbus.SystemBus()
    settings = bus.get_object('org.freedesktop.NetworkManager',
                              '/org/freedesktop/NetworkManager/Settings')
    ids = []
    for path in settings.ListConnections(dbus_interface='org.freedesktop.NetworkManager.Settings'):
        profile = bus.get_object('org.freedesktop.NetworkManager', path)
        found = profile.GetSettings(dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
        if found['connection']['type'] != 'loopback':
            ids.append(str(found['connection']['id']))
    return ids


def profiles(*options):
    """(name, uuid) of the profiles nmcli shows with the options, but the loopback's."""
    output = nmcli('-t', '-f', 'NAME,UUID,TYPE', 'connection', 'show', *options)
    fields = [entry.replace('\\:', '\0').split(':') for entry in output.splitlines()]
    return [(name.replace('\0', ':'), uuid) for name, uuid, kind in fields if kind != 'loopback']


def active_ids():
    return [name for name, _ in profiles('--active')]


def add_bridge(name, interface):
    nmcli('connection', 'add', 'type', 'bridge', 'ifname', interface, 'con-name', name,
          'connection.autoconnect', 'no', 'ipv4.method', 'disabled', 'ipv6.method', 'disabled')


def add_wired_login(name, interface, identity, *password):
    """A wired 802.1X profile (password given: stored by the system) without addresses,
    which gives up authenticating after 3 s."""
    nmcli('connection', 'add', 'type', 'ethernet', 'ifname', interface, 'con-name', name,
          'connection.autoconnect', 'no', 'ipv4.method', 'disabled', 'ipv6.method', 'disabled',
          '802-1x.eap', 'md5', '802-1x.identity', identity, '802-1x.auth-timeout', '3',
          *password)


class RealNetworkManager(unittest.TestCase):
    def setUp(self):
        self.program = ProgramFolder(BUILD, WORK, nm_library(BUILD))
        shutil.copy(os.path.join(BUILD, 'tests', 'nm', 'nmras_probe'), self.program.folder)

    def tearDown(self):
        for _, uuid in profiles('--active'):
            nmcli('connection', 'down', uuid)
        for _, uuid in profiles():
            nmcli('connection', 'delete', uuid)

    def test_getlist_names_every_profile_in_networkmanagers_order(self):
        self.assertEqual(self.program.run('/GETLIST'), line('List', ''))
        add_bridge('Office', 'rzbr0')
        add_bridge('Büro Köln', 'rzbr1')
        add_bridge('Офис', 'rzbr2')
        listed = [name if name.isascii() or name == 'Büro Köln' else '?' * len(name)
                  for name in profile_ids_in_nm_order()]
        self.assertCountEqual(listed, ['Office', 'Büro Köln', '????'])
        self.assertEqual(self.program.run('/GETLIST'), line('List', '\t'.join(listed)))

    def test_dialup_brings_a_profile_up_and_hangup_ends_it(self):
        add_bridge('Office', 'rzbr0')
        add_bridge('Home', 'rzbr1')
        self.assertEqual(self.program.run('/ISCONNECTED'), line('IsConnected', '0'))
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Office', '/USER', 'alice',
                                          '/PASS', 'correct horse'),
                         line('Result', '1') + line('IsConnected', '1'))
        self.assertEqual(active_ids(), ['Office'])
        self.assertEqual(self.program.run('/ISCONNECTED'), line('IsConnected', '1'))
        # A connection is up: the program dials nothing more.
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Home'),
                         line('Result', '1') + line('IsConnected', '1'))
        self.assertEqual(active_ids(), ['Office'])
        self.assertIsNone(self.program.run('/HANGUP'))
        wait_until(lambda: not active_ids(), 'the hang-up', timeout=5)
        self.assertEqual(self.program.run('/ISCONNECTED'), line('IsConnected', '0'))
        with open(NM_LOG, 'rb') as log:
            self.assertNotIn(b'correct horse', log.read())

    def test_dialup_of_an_unknown_profile_starts_nothing(self):
        add_bridge('Office', 'rzbr0')
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Nowhere'),
                         line('Result', '0') + line('IsConnected', '0'))
        # A name the code page cannot hold is refused by the program itself.
        add_bridge('Офис', 'rzbr1')
        self.assertEqual(self.program.run('/DIALUP', '/NAME', '????'),
                         line('Result', '0') + line('IsConnected', '0'))
        self.assertEqual(active_ids(), [])

    def test_dialup_as_another_user_than_the_profiles_is_refused(self):
        add_wired_login('Wired login', 'rzeth0', 'bob', '802-1x.password', 'pa55 word')
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Wired login', '/USER', 'mallory',
                                          '/PASS', 'pa55 word'),
                         line('Result', '1') + line('IsConnected', '0'))
        self.assertEqual(active_ids(), [])

    def test_a_dial_that_authenticates_with_8021x(self):
        add_wired_login('Wired login', SUPPLICANT_LINK, EAP_USER, '802-1x.password-flags', '2')
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Wired login', '/USER', EAP_USER,
                                          '/PASS', EAP_PASSWORD),
                         line('Result', '1') + line('IsConnected', '1'))
        self.assertEqual(active_ids(), ['Wired login'])
        # The password went to NetworkManager for this dial only.
        self.assertEqual(self.program.run('/GETUSERPASS', '/NAME', 'Wired login'),
                         standin_answer(BUILD, WORK, f'[Wired login]\nUserName={EAP_USER}\n',
                                        '/GETUSERPASS', '/NAME', 'Wired login'))
        for root, _, files in os.walk(os.path.join(WORK, 'profiles')):
            for name in files:
                with open(os.path.join(root, name), 'rb') as profile:
                    self.assertNotIn(EAP_PASSWORD.encode(), profile.read())
        self.assertIsNone(self.program.run('/HANGUP'))
        wait_until(lambda: not active_ids(), 'the hang-up', timeout=5)
        # A wrong password (after a success: an authenticator holds a port that failed for
        # a while): refused, NetworkManager asks the dial's agent again, which refuses; the
        # notifier ends with 691.
        probe = subprocess.run(['./nmras_probe', 'dial', 'Wired login', EAP_USER, 'wrong'],
                               cwd=self.program.folder, stdout=subprocess.PIPE, check=True,
                               timeout=30).stdout.decode().splitlines()
        self.assertEqual(probe[0], 'RasDialA 0')
        self.assertEqual(probe[-1], '8193 691')
        self.assertEqual(active_ids(), [])

    def test_the_installed_program_finds_the_library_beside_it(self):
        folder = os.path.join(WORK, 'installed', 'lib', 'raviriz32')
        self.assertEqual(sorted(os.listdir(folder)), ['librasapi32.so', 'raviriz32'])
        open(os.path.join(folder, 'krvmain.exe'), 'wb').close()  # the host's executable
        add_bridge('Office', 'rzbr0')
        result = os.path.join(WORK, 'installed.ini')
        subprocess.run([os.path.join(folder, 'raviriz32'), '/GETLIST', '/INIFILE', result],
                       check=True, timeout=30)
        with open(result, 'rb') as written:
            self.assertEqual(written.read(), line('List', 'Office'))

    def test_getuserpass_gives_what_networkmanager_stores(self):
        add_wired_login('Stored', 'rzeth0', 'bob', '802-1x.password', 'pa55 word')
        add_wired_login('Asked', 'rzeth1', 'carol', '802-1x.password-flags', '2')
        add_bridge('Office', 'rzbr0')
        for name, phone_book in (
                ('Stored', '[Stored]\nUserName=bob\nPassword=pa55 word\n'),
                ('Asked', '[Asked]\nUserName=carol\n'),
                ('Office', '[Office]\n'),
                ('Nowhere', '[Office]\n')):
            with self.subTest(name=name):
                self.assertEqual(self.program.run('/GETUSERPASS', '/NAME', name),
                                 standin_answer(BUILD, WORK, phone_book, '/GETUSERPASS', '/NAME', name))


if __name__ == '__main__':
    result = unittest.main(argv=[sys.argv[0], '-v'], exit=False).result
    if not result.wasSuccessful():
        with open(NM_LOG, 'rb') as log:
            sys.stderr.write('--- NetworkManager log (tail) ---\n')
            sys.stderr.write(b''.join(log.readlines()[-60:]).decode('utf-8', 'replace'))
    sys.exit(0 if result.wasSuccessful() else 1)
