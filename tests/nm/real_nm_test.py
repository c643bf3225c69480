"""The NetworkManager library against a real NetworkManager on a machine shaped like a
desktop (nm_world.py, inside the namespaces run_real_nm.sh makes): a wired LAN that stays
up, OpenVPN profiles whose server on 127.0.0.1 checks user names and passwords, and an
802.1X authenticator. The program lists, dials, sees and hangs up the VPNs; its result
files are compared byte for byte.

The Windows program under Wine with the library's Wine module beside it meets one table
of rows beside the POSIX program, when the Windows builds are given (wine_hosts.py).

Usage (inside the namespaces): real_nm_test.py BUILD_DIR WORK_DIR [WIN64 WINELIB64 WIN32
WINELIB32]; the build tree is installed under WORK_DIR/installed."""

import glob
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

import dbus

from nm_world import (ASKED_VPN, CLIENT_KEY_PASSPHRASE, CYRILLIC_VPN, EAP_PASSWORD, EAP_USER,
                      LAN, STORED_VPN, SUPPLICANT_LINK, VPN_USER, VPN_USERS, World, active_ids,
                      nmcli, profiles, vpn_data, wait_until)
from nmtest import (SAVED_PASSWORD_HANDLE, ProgramFolder, line, nm_library, result_values,
                    standin_answer, unscramble)
from wine_hosts import CYRILLIC, WESTERN, wine_builds_given, wine_hosts

BUILD, WORK = sys.argv[1], sys.argv[2]
WINE_BUILDS = wine_builds_given(sys.argv[3:])
HERE = os.path.dirname(os.path.abspath(__file__))
NM = 'org.freedesktop.NetworkManager'
WORLD = World(WORK)
# What a dial answers when it brought a connection up; when it started but the server
# refused it (the Result says the dial started); and when nothing could be dialled.
DIALLED = line('Result', '1') + line('IsConnected', '1')
REFUSED = line('Result', '1') + line('IsConnected', '0')
NOT_DIALLED = line('Result', '0') + line('IsConnected', '0')
# A password nobody has, which no log line holds by chance.
WRONG_PASSWORD = 'wr0ng pa55'
# A hang-up or a failed activation is over within this.
SETTLE_TIMEOUT = 10
# A VPN whose password the desktop's keyring keeps (agent-owned, flags 1), added by the
# rows that need it.
KEYRING_VPN = 'Keyring VPN'
# RASCONNSTATE values the probe prints.
CONNECT_DEVICE, DISCONNECTED = 2, 0x2001
# The desktop's usual user: no root, and none of the network's rights.
UNPRIVILEGED_USER = 65534  # nobody


def installed_folder():
    """Where cmake --install laid the program and its library: the architecture's own
    library folder, as the package has it."""
    folders = glob.glob(os.path.join(WORK, 'installed', 'lib', '*', 'raviriz32'))
    assert len(folders) == 1, folders
    return folders[0]


def setUpModule():
    WORLD.start()
    # The world's own proof, before any row: NetworkManager brings the stored VPN up over
    # the LAN and the server lets bob in.
    nmcli('connection', 'up', STORED_VPN)
    nmcli('connection', 'down', STORED_VPN)
    assert WORLD.logins_seen() == [(VPN_USER, 'accepted')], WORLD.logins_seen()


def tearDownModule():
    WORLD.stop()


def without_locale(**extra):
    """The environment of a program run: the test's own but its locale, plus the extra."""
    env = {key: value for key, value in os.environ.items()
           if key != 'LANG' and not key.startswith('LC_')}
    env.update(extra)
    return env


def nm_object(path):
    return dbus.SystemBus().get_object(NM, path)


def stored_profiles():
    """(path, settings) of every profile NetworkManager lists, in its order."""
    settings = nm_object('/org/freedesktop/NetworkManager/Settings')
    found = []
    for path in settings.ListConnections(dbus_interface=NM + '.Settings'):
        try:
            found.append((path, nm_object(path).GetSettings(
                dbus_interface=NM + '.Settings.Connection')))
        except dbus.DBusException:
            pass  # gone meanwhile: the generated profile of a VPN's own link that went down
    return found


def vpn_ids_in_nm_order():
    return [str(found['connection']['id']) for _, found in stored_profiles()
            if found['connection']['type'] == 'vpn']


def vpn_credentials(name):
    """(user name, stored secrets) of each profile of that name, read without our library."""
    credentials = []
    for path, found in stored_profiles():
        if found['connection']['id'] == name and found['connection']['type'] == 'vpn':
            secrets = nm_object(path).GetSecrets('vpn', dbus_interface=NM + '.Settings.Connection')
            credentials.append((str(found['vpn']['data'].get('username', '')),
                                {str(key): str(value)
                                 for key, value in secrets['vpn'].get('secrets', {}).items()}))
    return credentials


def activate_without_agent(name):
    """Asks NetworkManager to bring the profile up from a process that has no secret agent,
    as a desktop applet does, and waits until it is up or has failed."""
    path = next(path for path, found in stored_profiles() if found['connection']['id'] == name)
    manager = nm_object('/org/freedesktop/NetworkManager')
    active = manager.ActivateConnection(path, '/', '/', dbus_interface=NM)

    def state():
        try:
            return int(nm_object(active).Get(NM + '.Connection.Active', 'State',
                                             dbus_interface='org.freedesktop.DBus.Properties'))
        except dbus.DBusException:
            return 4  # gone: deactivated
    wait_until(lambda: state() in (2, 4), 'the activation', timeout=SETTLE_TIMEOUT)
    return state() == 2


def add_wired_login(interface):
    """A wired 802.1X LAN profile (EAP-MD5, the password stored by the system) without
    addresses, which gives up authenticating after 3 s."""
    nmcli('connection', 'add', 'type', 'ethernet', 'ifname', interface, 'con-name', 'Wired login',
          'connection.autoconnect', 'no', 'ipv4.method', 'disabled', 'ipv6.method', 'disabled',
          '802-1x.eap', 'md5', '802-1x.identity', EAP_USER, '802-1x.password', EAP_PASSWORD,
          '802-1x.auth-timeout', '3')


def files_holding(secret, name):
    """Which of the files of the profiles of that name, and of NetworkManager's in-memory
    profiles, hold the text."""
    files = [str(nm_object(path).Get(NM + '.Settings.Connection', 'Filename',
                                     dbus_interface='org.freedesktop.DBus.Properties'))
             for path, found in stored_profiles() if found['connection']['id'] == name]
    for root, _, names in os.walk('/run/NetworkManager'):
        files += [os.path.join(root, file) for file in names]
    holding = []
    for file in files:
        if not os.path.isfile(file):  # the VPN client's management socket
            continue
        with open(file, 'rb') as opened:
            if secret.encode() in opened.read():
                holding.append(file)
    return holding


def add_keyring_vpn():
    nmcli('connection', 'add', 'type', 'vpn', 'con-name', KEYRING_VPN, 'vpn-type', 'openvpn',
          'connection.autoconnect', 'no', 'ipv6.method', 'disabled',
          'vpn.data', vpn_data(VPN_USER, WORLD.ca, 1))
def run_installed_as_user(*args):
    """Runs the installed program as the unprivileged user, from a folder of that user's
    holding the installed files beside the host's executable; the result file's bytes, or
    None when none was written."""
    os.chmod(WORK, 0o711)
    home = os.path.join(WORK, 'user')
    folder = os.path.join(home, 'raviriz32')
    if not os.path.exists(folder):
        shutil.copytree(installed_folder(), folder)
        open(os.path.join(folder, 'krvmain.exe'), 'wb').close()
        os.chown(home, UNPRIVILEGED_USER, UNPRIVILEGED_USER)
    result = os.path.join(home, 'result.ini')
    if os.path.exists(result):
        os.remove(result)
    completed = subprocess.run(
        ['setpriv', f'--reuid={UNPRIVILEGED_USER}', f'--regid={UNPRIVILEGED_USER}',
         '--clear-groups', os.path.join(folder, 'raviriz32'), *args, '/INIFILE', result],
        cwd=home, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30, check=False)
    assert completed.returncode == 0, completed.stdout
    if not os.path.exists(result):
        return None
    with open(result, 'rb') as written:
        return written.read()


class DesktopAgent:
    """The desktop session's own secret agent (recording_agent.py) in a process of its own,
    answering VPN requests with the password its keyring holds."""

    def __init__(self, password):
        self.record = os.path.join(WORK, 'agent_requests')
        if os.path.exists(self.record):
            os.remove(self.record)
        self.process = subprocess.Popen(
            ['/usr/bin/python3', os.path.join(HERE, 'recording_agent.py'), self.record],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.process.stdin.write(password.encode() + b'\n')
        self.process.stdin.close()
        assert self.process.stdout.readline() == b'registered\n'

    def requests(self):
        """(profile, setting) of each request the agent got, in order."""
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding='utf-8') as record:
            return [(entry['id'], entry['setting'])
                    for entry in map(json.loads, record.read().splitlines())]

    def forget(self):
        """Starts the record of requests afresh."""
        if os.path.exists(self.record):
            os.remove(self.record)

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


def vpns_up():
    return sorted(name for name, _, kind in profiles('--active') if kind == 'vpn')


def lan_state():
    return nmcli('-g', 'GENERAL.STATE', 'connection', 'show', LAN).strip()


def restore_world(world_profiles):
    """Back to the world as it was: the LAN up alone, the world's profiles only. The LAN's
    state before."""
    for name, uuid, _ in profiles('--active'):
        if name != LAN:
            nmcli('connection', 'down', uuid, check=False)
    for _, uuid, _ in profiles():
        if uuid not in world_profiles:
            nmcli('connection', 'delete', uuid, check=False)
    wait_until(lambda: vpns_up() == [], 'the VPNs down', timeout=SETTLE_TIMEOUT)
    lan_was = lan_state()
    WORLD.ensure_lan_up()
    return lan_was


class RealNetworkManager(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world_profiles = {uuid for _, uuid, _ in profiles()}

    def setUp(self):
        self.program = ProgramFolder(BUILD, WORK, nm_library(BUILD))
        shutil.copy(os.path.join(BUILD, 'tests', 'nm', 'nmras_probe'), self.program.folder)

    def tearDown(self):
        self.assertEqual(restore_world(self.world_profiles), 'activated')

    vpns_up = staticmethod(vpns_up)
    lan_state = staticmethod(lan_state)

    def logins_since(self, count):
        return WORLD.logins_seen()[count:]

    def test_networkmanager_brings_the_vpns_up_over_the_lan(self):
        # The world itself, without our library: each VPN as NetworkManager and the
        # server see it, the asked one answered by the desktop's agent.
        for name, keyring, up, login in (
                (STORED_VPN, '', True, (VPN_USER, 'accepted')),
                (CYRILLIC_VPN, '', True, (VPN_USER, 'accepted')),
                (ASKED_VPN, VPN_USERS[VPN_USER], True, (VPN_USER, 'accepted')),
                (ASKED_VPN, 'an old password', False, (VPN_USER, 'refused'))):
            with self.subTest(name=name, up=up):
                seen = len(WORLD.logins_seen())
                agent = DesktopAgent(keyring)
                try:
                    self.assertEqual(activate_without_agent(name), up)
                finally:
                    agent.stop()
                self.assertEqual(self.logins_since(seen), [login])
                self.assertEqual(self.vpns_up(), [name] if up else [])
                self.assertEqual(agent.requests(), [] if name != ASKED_VPN else [(name, 'vpn')])
                nmcli('connection', 'down', name, check=False)
                wait_until(lambda: self.vpns_up() == [], 'the VPN down', timeout=SETTLE_TIMEOUT)
                self.assertEqual(self.lan_state(), 'activated')

    def test_getlist_lists_the_vpn_profiles_only(self):
        # A name in characters of Windows-1252 beside the world's ASCII and Cyrillic ones.
        WORLD.add_vpn('Büro Köln', VPN_USER, 0, VPN_USERS[VPN_USER])
        # Beside the LAN, profiles of other kinds that are no remote access either.
        nmcli('connection', 'add', 'type', 'bridge', 'ifname', 'rzbr0', 'con-name', 'Lab bridge',
              'connection.autoconnect', 'no', 'ipv4.method', 'disabled', 'ipv6.method', 'disabled')
        add_wired_login('rzeth0')
        names = vpn_ids_in_nm_order()
        self.assertCountEqual(names, [STORED_VPN, ASKED_VPN, CYRILLIC_VPN, 'Büro Köln'])
        # The names cross into the program's code page as the stand-in's phone book's do.
        phone_book = ''.join(f'[{name}]\n' for name in names)
        self.assertEqual(self.program.run('/GETLIST'),
                         standin_answer(BUILD, WORK, phone_book, '/GETLIST'))

    def test_isconnected_counts_remote_access_connections_only(self):
        for up, connected in (([], '0'), ([STORED_VPN], '1'), ([STORED_VPN, CYRILLIC_VPN], '1')):
            with self.subTest(up=up):
                for name in up:
                    nmcli('connection', 'up', name)
                self.assertEqual(self.vpns_up(), sorted(up))
                self.assertEqual(self.program.run('/ISCONNECTED'), line('IsConnected', connected))
                for name in up:
                    nmcli('connection', 'down', name)

    def test_dialup_and_hangup_of_each_kind_of_profile(self):
        for name, user, password, result, up, login in (
                # Asked of the dial's agent: the server decides.
                (ASKED_VPN, VPN_USER, WRONG_PASSWORD, REFUSED, [], (VPN_USER, 'refused')),
                (ASKED_VPN, VPN_USER, VPN_USERS[VPN_USER], DIALLED, [ASKED_VPN],
                 (VPN_USER, 'accepted')),
                # Stored: an empty user name and password are the profile's.
                (STORED_VPN, '', '', DIALLED, [STORED_VPN], (VPN_USER, 'accepted')),
                # Another user than the profile's, with that user's password.
                (STORED_VPN, 'alice', VPN_USERS['alice'], DIALLED, [STORED_VPN],
                 ('alice', 'accepted')),
                (ASKED_VPN, 'alice', VPN_USERS['alice'], DIALLED, [ASKED_VPN],
                 ('alice', 'accepted')),
                # No entries: the LAN, and a name nobody has.
                (LAN, '', '', NOT_DIALLED, [], None),
                ('Nowhere', '', '', NOT_DIALLED, [], None)):
            with self.subTest(name=name, user=user, password=password):
                WORLD.ensure_lan_up()
                before = vpn_credentials(name)
                seen = len(WORLD.logins_seen())
                self.assertEqual(self.program.run('/DIALUP', '/NAME', name, '/USER', user,
                                                  '/PASS', password), result)
                self.assertEqual(self.vpns_up(), up)
                self.assertEqual(self.logins_since(seen), [login] if login else [])
                self.assertEqual(self.lan_state(), 'activated')
                if up:
                    # One entry of that name, also while a copy of it is up for another user.
                    listed = self.program.run('/GETLIST').decode('utf-8', 'replace')
                    self.assertEqual(listed.count(name), 1, listed)
                    self.assertEqual(self.program.run('/ISCONNECTED'), line('IsConnected', '1'))
                self.assertIsNone(self.program.run('/HANGUP'))
                wait_until(lambda: self.vpns_up() == [], 'the hang-up', timeout=SETTLE_TIMEOUT)
                self.assertEqual(self.lan_state(), 'activated')
                self.assertEqual(self.program.run('/ISCONNECTED'), line('IsConnected', '0'))
                # The stored profile as it was: its user name, its secrets, no copy left.
                wait_until(lambda: vpn_credentials(name) == before, 'the profile as it was',
                           timeout=SETTLE_TIMEOUT)
                # A password the profile does not store is nowhere on disk.
                if name == ASKED_VPN or user == 'alice':
                    self.assertEqual(files_holding(password, name), [])
        with open(WORLD.nm_log, 'rb') as log:
            written = log.read()
        for password in (WRONG_PASSWORD, *VPN_USERS.values()):
            self.assertNotIn(password.encode(), written)

    def test_a_wrong_password_ends_the_dial_with_an_authentication_failure(self):
        # NetworkManager asks the dial's agent once; the server refuses; the notifier's last
        # state is a disconnection with 691.
        seen = len(WORLD.logins_seen())
        probe = subprocess.run(['./nmras_probe', 'dial', ASKED_VPN, VPN_USER, WRONG_PASSWORD],
                               cwd=self.program.folder, stdout=subprocess.PIPE, check=True,
                               timeout=30).stdout.decode().splitlines()
        self.assertEqual(probe[0], 'RasDialA 0')
        self.assertEqual(probe[-1], '8193 691')
        self.assertEqual(self.logins_since(seen), [(VPN_USER, 'refused')])
        self.assertEqual(self.vpns_up(), [])

    def test_hangup_ends_the_vpn_and_leaves_the_lan_up(self):
        nmcli('connection', 'up', STORED_VPN)
        # A connection is up: the program dials nothing more.
        self.assertEqual(self.program.run('/DIALUP', '/NAME', ASKED_VPN, '/USER', VPN_USER,
                                          '/PASS', VPN_USERS[VPN_USER]), DIALLED)
        self.assertEqual(self.vpns_up(), [STORED_VPN])
        connections = subprocess.run(['./nmras_probe', 'connections'], cwd=self.program.folder,
                                     stdout=subprocess.PIPE, check=True, timeout=30).stdout.decode()
        self.assertEqual([entry.split('|')[0] for entry in connections.splitlines()], [STORED_VPN])
        self.assertIsNone(self.program.run('/HANGUP'))
        wait_until(lambda: self.vpns_up() == [], 'the hang-up', timeout=SETTLE_TIMEOUT)
        # With no VPN up, a hang-up has nothing to end.
        self.assertIsNone(self.program.run('/HANGUP'))
        time.sleep(1)
        # The VPN's own link (NetworkManager's generated tun profile) goes a moment later.
        wait_until(lambda: not [kind for _, _, kind in profiles('--active') if kind == 'tun'],
                   'the VPN link gone', timeout=SETTLE_TIMEOUT)
        self.assertEqual(active_ids(), [LAN])
        self.assertEqual(self.lan_state(), 'activated')
        # The very handle a dial hands out sees and ends its connection.
        probe = subprocess.run(['./nmras_probe', 'dial-hangup', STORED_VPN, '', ''],
                               cwd=self.program.folder, stdout=subprocess.PIPE, check=True,
                               timeout=30).stdout.decode().splitlines()
        self.assertEqual(probe[0], 'RasDialA 0')
        self.assertEqual(probe[-2:], ['RasGetConnectStatusA 0 8192', 'RasHangUpA 0'])
        wait_until(lambda: self.vpns_up() == [], 'the hang-up', timeout=SETTLE_TIMEOUT)
        self.assertEqual(self.lan_state(), 'activated')

    def test_getuserpass_gives_a_handle_for_a_saved_password(self):
        add_wired_login('rzeth0')
        add_keyring_vpn()
        saved = f'UserName={VPN_USER}\nPassword={SAVED_PASSWORD_HANDLE}\n'
        for name, phone_book in (
                # Saved by NetworkManager, or in the desktop's keyring: never handed out.
                (STORED_VPN, f'[{STORED_VPN}]\n{saved}'),
                (KEYRING_VPN, f'[{KEYRING_VPN}]\n{saved}'),
                # Saved nowhere.
                (ASKED_VPN, f'[{ASKED_VPN}]\nUserName={VPN_USER}\n'),
                # No entries.
                (LAN, '[Office]\n'),
                ('Wired login', '[Office]\n'),
                ('Nowhere', '[Office]\n')):
            with self.subTest(name=name):
                self.assertEqual(self.program.run('/GETUSERPASS', '/NAME', name),
                                 standin_answer(BUILD, WORK, phone_book,
                                                '/GETUSERPASS', '/NAME', name))

    def test_the_hosts_flow_on_each_kind_of_saved_password(self):
        # As a host does: /GETUSERPASS, unscramble, /DIALUP with what it gave. The desktop's
        # agent holds the keyring's password and answers it silently.
        add_keyring_vpn()
        agent = DesktopAgent(VPN_USERS[VPN_USER])
        try:
            for name, password, result, login, asked in (
                    (STORED_VPN, SAVED_PASSWORD_HANDLE, DIALLED, (VPN_USER, 'accepted'), []),
                    (KEYRING_VPN, SAVED_PASSWORD_HANDLE, DIALLED, (VPN_USER, 'accepted'),
                     [(KEYRING_VPN, 'vpn')]),
                    # Saved nowhere and none given: nobody is asked, the dial is refused.
                    (ASKED_VPN, '', REFUSED, None, [])):
                with self.subTest(name=name):
                    agent.forget()
                    seen = len(WORLD.logins_seen())
                    given = self.program.run('/GETUSERPASS', '/NAME', name)
                    self.assertNotIn(VPN_USERS[VPN_USER].encode(), given)
                    values = {key: unscramble(value)
                              for key, value in result_values(given).items()}
                    self.assertEqual(values, {'Username': VPN_USER, 'Password': password})
                    self.assertEqual(self.program.run('/DIALUP', '/NAME', name,
                                                      '/USER', values['Username'],
                                                      '/PASS', values['Password']), result)
                    self.assertEqual(self.logins_since(seen), [login] if login else [])
                    self.assertEqual(agent.requests(), asked)
                    self.assertEqual(self.vpns_up(), [name] if login else [])
                    self.assertIsNone(self.program.run('/HANGUP'))
                    wait_until(lambda: self.vpns_up() == [], 'the hang-up',
                               timeout=SETTLE_TIMEOUT)
        finally:
            agent.stop()

    def test_a_certificate_vpn_with_a_stored_passphrase_dialled_as_another_user(self):
        # The copy for alice keeps the client key's passphrase NetworkManager stores.
        WORLD.add_cert_vpn('Cert VPN', VPN_USER)
        stored = files_holding(CLIENT_KEY_PASSPHRASE, 'Cert VPN')
        agent = DesktopAgent('')
        try:
            seen = len(WORLD.logins_seen())
            self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Cert VPN', '/USER', 'alice',
                                              '/PASS', VPN_USERS['alice']), DIALLED)
            self.assertEqual(self.logins_since(seen), [('alice', 'accepted')])
            self.assertEqual(agent.requests(), [])
            self.assertEqual(self.vpns_up(), ['Cert VPN'])
            # While it is up, NetworkManager keeps the copy and its secrets in its run
            # folder (a tmpfs only root reads); they go with the copy.
            for secret in (CLIENT_KEY_PASSPHRASE, VPN_USERS['alice']):
                self.assertEqual([file for file in files_holding(secret, 'Cert VPN')
                                  if file not in stored and
                                  not file.startswith('/run/NetworkManager/')], [])
        finally:
            agent.stop()
        self.assertIsNone(self.program.run('/HANGUP'))
        wait_until(lambda: files_holding(CLIENT_KEY_PASSPHRASE, 'Cert VPN') == stored,
                   'the copy gone', timeout=SETTLE_TIMEOUT)
        self.assertEqual(files_holding(VPN_USERS['alice'], 'Cert VPN'), [])

    def test_a_dial_killed_mid_way_leaves_nobody_asking(self):
        # The desktop's agent would answer with an old password: asked for the dial's
        # copy once the dial's own agent is gone, it would show a dialog on a desktop.
        agent = DesktopAgent('an old password')
        try:
            checks, seen = len(WORLD.checks_started()), len(WORLD.logins_seen())
            dial = subprocess.Popen(['./nmras_probe', 'dial', ASKED_VPN, 'carol',
                                     VPN_USERS['carol']], cwd=self.program.folder,
                                    stdout=subprocess.PIPE)
            while dial.stdout.readline() != f'{CONNECT_DEVICE} 0\n'.encode():
                pass
            dial.kill()
            dial.wait()
            dial.stdout.close()
            # NetworkManager goes on with the activation the dial started.
            wait_until(lambda: 'carol' in WORLD.checks_started()[checks:],
                       'the activation at the server', timeout=SETTLE_TIMEOUT)
            wait_until(lambda: self.vpns_up() == [ASKED_VPN], 'the VPN up',
                       timeout=SETTLE_TIMEOUT)
            self.assertEqual(agent.requests(), [])
            # The client may have tried again while the slow check ran: every check ends
            # before the next row.
            wait_until(lambda: len(self.logins_since(seen)) ==
                       len(WORLD.checks_started()) - checks, 'the checks done',
                       timeout=SETTLE_TIMEOUT)
        finally:
            agent.stop()

    def test_a_library_unloaded_mid_way_takes_its_copy_down(self):
        # The probe exits while the dial of a copy for carol is activating (her check
        # at the server is slow): the library takes the copy down as it goes, nobody is
        # asked for anything, and nothing is left.
        agent = DesktopAgent('an old password')
        try:
            checks, seen = len(WORLD.checks_started()), len(WORLD.logins_seen())
            probe = subprocess.run(['./nmras_probe', 'dial-unload', ASKED_VPN, 'carol',
                                    VPN_USERS['carol']], cwd=self.program.folder,
                                   stdout=subprocess.PIPE, check=True, timeout=30)
            self.assertEqual(probe.stdout.decode().splitlines()[-1], f'{CONNECT_DEVICE} 0')
            wait_until(lambda: [name for name, _, _ in profiles()].count(ASKED_VPN) == 1,
                       'the copy gone', timeout=SETTLE_TIMEOUT)
            self.assertEqual(self.vpns_up(), [])
            self.assertEqual(agent.requests(), [])
            wait_until(lambda: len(self.logins_since(seen)) ==
                       len(WORLD.checks_started()) - checks, 'the checks done',
                       timeout=SETTLE_TIMEOUT)
        finally:
            agent.stop()

    def test_only_the_dials_plugin_tells_a_refused_login(self):
        # A VPN whose server is not there fails with its own code, also when another
        # process broadcasts a refused login meanwhile; a login the server refuses is 691.
        WORLD.add_unreachable_vpn('Far VPN', 3)
        for name, password, forged, code in (
                ('Far VPN', '', False, 678),
                ('Far VPN', '', True, 678),
                (ASKED_VPN, WRONG_PASSWORD, False, 691)):
            with self.subTest(name=name, forged=forged):
                dial = subprocess.Popen(['./nmras_probe', 'dial', name, VPN_USER, password],
                                        cwd=self.program.folder, stdout=subprocess.PIPE)
                lines = []
                while not lines or lines[-1] != f'{CONNECT_DEVICE} 0':
                    lines.append(dial.stdout.readline().decode().rstrip('\n'))
                if forged:
                    subprocess.run(['dbus-send', '--system', '--type=signal',
                                    '/org/freedesktop/NetworkManager/VPN/Plugin',
                                    'org.freedesktop.NetworkManager.VPN.Plugin.Failure',
                                    'uint32:0'], check=True)
                lines += dial.communicate(timeout=30)[0].decode().splitlines()
                self.assertEqual(lines[-1], f'{DISCONNECTED} {code}')
                self.assertEqual(self.vpns_up(), [])

    def test_a_user_name_beyond_ascii_reaches_networkmanager_in_utf8(self):
        # In the C locale the program's code page is Windows-1252; the server gets UTF-8.
        seen = len(WORLD.logins_seen())
        self.assertEqual(self.program.run('/DIALUP', '/NAME', STORED_VPN, '/USER', 'Jürgen',
                                          '/PASS', VPN_USERS['Jürgen'],
                                          env=without_locale(LANG='C')), DIALLED)
        self.assertEqual(self.logins_since(seen), [('Jürgen', 'accepted')])

    def test_the_desktops_agent_is_not_asked_for_the_dialled_profile(self):
        # The desktop's keyring holds an old password: asked, it would spoil the dial.
        agent = DesktopAgent('an old password')
        try:
            # Live: NetworkManager asks it when nobody else answers.
            self.assertFalse(activate_without_agent(ASKED_VPN))
            self.assertEqual(agent.requests(), [(ASKED_VPN, 'vpn')])
            seen = len(WORLD.logins_seen())
            self.assertEqual(self.program.run('/DIALUP', '/NAME', ASKED_VPN, '/USER', VPN_USER,
                                              '/PASS', VPN_USERS[VPN_USER]), DIALLED)
            self.assertEqual(self.logins_since(seen), [(VPN_USER, 'accepted')])
            self.assertEqual(agent.requests(), [(ASKED_VPN, 'vpn')])
            self.assertEqual(self.vpns_up(), [ASKED_VPN])
        finally:
            agent.stop()

    def test_a_request_for_another_profile_during_a_dial_spoils_neither(self):
        # The server takes a while to check carol; while it does, an applet brings another
        # asked VPN up, and NetworkManager asks every agent of the user, the dial's (its
        # process started last) first. The dial's agent gives that profile nothing; the
        # desktop's agent answers it; both VPNs come up.
        WORLD.add_vpn('Slow VPN', 'carol', 2)
        agent = DesktopAgent(VPN_USERS[VPN_USER])
        try:
            seen = len(WORLD.logins_seen())
            checks = len(WORLD.checks_started())
            dial = subprocess.Popen(['./raviriz32', '/DIALUP', '/NAME', 'Slow VPN',
                                     '/USER', 'carol', '/PASS', VPN_USERS['carol'],
                                     '/INIFILE', 'result.ini'], cwd=self.program.folder)
            try:
                wait_until(lambda: 'carol' in WORLD.checks_started()[checks:],
                           'the dial at the server', timeout=SETTLE_TIMEOUT)
                self.assertTrue(activate_without_agent(ASKED_VPN))
            finally:
                self.assertEqual(dial.wait(timeout=30), 0)
            with open(self.program.result, 'rb') as written:
                self.assertEqual(written.read(), DIALLED)
            self.assertEqual(sorted(self.logins_since(seen)),
                             [(VPN_USER, 'accepted'), ('carol', 'accepted')])
            self.assertEqual(agent.requests(), [(ASKED_VPN, 'vpn')])
            self.assertEqual(self.vpns_up(), sorted([ASKED_VPN, 'Slow VPN']))
        finally:
            agent.stop()

    def test_lans_are_neither_entries_nor_connections(self):
        # A wired 802.1X LAN, really authenticated by hostapd, up beside the bridge LAN.
        add_wired_login(SUPPLICANT_LINK)
        nmcli('connection', 'up', 'Wired login')
        self.assertEqual(active_ids(), sorted([LAN, 'Wired login']))
        for command, result in (
                (('/ISCONNECTED',), line('IsConnected', '0')),
                (('/DIALUP', '/NAME', 'Wired login', '/USER', EAP_USER, '/PASS', EAP_PASSWORD),
                 NOT_DIALLED),
                (('/HANGUP',), None)):
            with self.subTest(command=command):
                self.assertEqual(self.program.run(*command), result)
                time.sleep(0.5)
                self.assertEqual(active_ids(), sorted([LAN, 'Wired login']))
        probe = subprocess.run(['./nmras_probe', 'connections'], cwd=self.program.folder,
                               stdout=subprocess.PIPE, check=True, timeout=30).stdout.decode()
        self.assertEqual(probe, '')

    def test_a_cyrillic_profile_in_the_locales_code_page(self):
        names = vpn_ids_in_nm_order()
        phone_book = ''.join(f'[{name}]\n' for name in names)
        # Windows-1252 first: its refusal dials nothing.
        for locale, whole in (('C', False), ('C.UTF-8', True)):
            with self.subTest(locale=locale):
                env = without_locale(LANG=locale)
                listed = self.program.run('/GETLIST', env=env)
                self.assertEqual(listed,
                                 standin_answer(BUILD, WORK, phone_book, '/GETLIST', env=env))
                self.assertEqual(CYRILLIC_VPN.encode('utf-8') in listed, whole)
                self.assertEqual(self.program.run('/DIALUP', '/NAME', CYRILLIC_VPN, env=env),
                                 DIALLED if whole else NOT_DIALLED)
                self.assertEqual(self.vpns_up(), [CYRILLIC_VPN] if whole else [])

    def test_an_unprivileged_user_lists_and_sees_but_the_system_refuses_the_dial(self):
        phone_book = ''.join(f'[{name}]\n' for name in vpn_ids_in_nm_order())
        self.assertEqual(run_installed_as_user('/GETLIST'),
                         standin_answer(BUILD, WORK, phone_book, '/GETLIST'))
        self.assertEqual(run_installed_as_user('/ISCONNECTED'), line('IsConnected', '0'))
        # A dial the rules refuse ends at once and leaves nothing: no VPN, no login at the
        # server, no copy of the profile.
        for name, user, password in ((STORED_VPN, '', ''),
                                     (ASKED_VPN, VPN_USER, VPN_USERS[VPN_USER]),
                                     (STORED_VPN, 'alice', VPN_USERS['alice'])):
            with self.subTest(name=name, user=user):
                seen = len(WORLD.logins_seen())
                started = time.monotonic()
                self.assertEqual(run_installed_as_user('/DIALUP', '/NAME', name, '/USER', user,
                                                       '/PASS', password), REFUSED)
                self.assertLess(time.monotonic() - started, SETTLE_TIMEOUT)
                self.assertEqual(self.vpns_up(), [])
                self.assertEqual(self.logins_since(seen), [])
                self.assertLessEqual({uuid for _, uuid, _ in profiles()}, self.world_profiles)
        # Root's VPN: the user sees it, and may not take it down.
        nmcli('connection', 'up', STORED_VPN)
        self.assertEqual(run_installed_as_user('/ISCONNECTED'), line('IsConnected', '1'))
        self.assertIsNone(run_installed_as_user('/HANGUP'))
        time.sleep(0.5)
        self.assertEqual(self.vpns_up(), [STORED_VPN])

    def test_the_installed_program_finds_the_library_beside_it(self):
        folder = installed_folder()
        self.assertEqual(sorted(os.listdir(folder)), ['librasapi32.so', 'raviriz32'])
        open(os.path.join(folder, 'krvmain.exe'), 'wb').close()  # the host's executable
        result = os.path.join(WORK, 'installed.ini')
        subprocess.run([os.path.join(folder, 'raviriz32'), '/GETLIST', '/INIFILE', result],
                       check=True, timeout=30)
        phone_book = ''.join(f'[{name}]\n' for name in vpn_ids_in_nm_order())
        with open(result, 'rb') as written:
            self.assertEqual(written.read(), standin_answer(BUILD, WORK, phone_book, '/GETLIST'))


# The rows the Windows program meets under Wine, each run through the POSIX library too:
# (what, command, the locale of the Wine run, the POSIX program's locale that holds the
# same names, the connections up after it, the server's logins). Result files are UTF-8
# in every build.
WINE_ROWS = [
    ('the VPNs only, the Cyrillic name whole in 1251', ('/GETLIST',), CYRILLIC, 'C.UTF-8',
     [], []),
    ('the Cyrillic name as question marks in 1252', ('/GETLIST',), WESTERN, 'C', [], []),
    ('no connection with only the LAN up', ('/ISCONNECTED',), WESTERN, 'C', [], []),
    ('a wrong password', ('/DIALUP', '/NAME', ASKED_VPN, '/USER', VPN_USER,
                          '/PASS', WRONG_PASSWORD), WESTERN, 'C', [], [(VPN_USER, 'refused')]),
    ('the right password', ('/DIALUP', '/NAME', ASKED_VPN, '/USER', VPN_USER,
                            '/PASS', VPN_USERS[VPN_USER]), WESTERN, 'C', [ASKED_VPN],
     [(VPN_USER, 'accepted')]),
    ('another user', ('/DIALUP', '/NAME', STORED_VPN, '/USER', 'alice',
                      '/PASS', VPN_USERS['alice']), WESTERN, 'C', [STORED_VPN],
     [('alice', 'accepted')]),
    ('the Cyrillic VPN by its name in 1251', ('/DIALUP', '/NAME', CYRILLIC_VPN), CYRILLIC,
     'C.UTF-8', [CYRILLIC_VPN], [(VPN_USER, 'accepted')]),
    ('the stored credentials', ('/GETUSERPASS', '/NAME', STORED_VPN), WESTERN, 'C', [], []),
]


@unittest.skipUnless(WINE_BUILDS, 'no Windows builds given')
class WineModule(unittest.TestCase):
    """The Windows program under Wine with the Wine module beside it (x86_64 under wine64,
    the shipped i686 one under 32-bit Wine) against the POSIX program with the POSIX
    library: one table, the same result files, the same connections and logins. A dial that reports to the program's notifier writes its
    result file only when the notifier runs on a thread Wine made."""

    @classmethod
    def setUpClass(cls):
        cls.world_profiles = {uuid for _, uuid, _ in profiles()}
        cls.hosts_context = wine_hosts(WORK, *WINE_BUILDS)
        cls.hosts = cls.hosts_context.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.hosts_context.__exit__(None, None, None)

    def tearDown(self):
        self.assertEqual(restore_world(self.world_profiles), 'activated')

    def run_row(self, run, command, up, logins, hang_up):
        """One run through one face, from the world as it was: its result file."""
        restore_world(self.world_profiles)
        seen = len(WORLD.logins_seen())
        result = run(*command)
        self.assertEqual(vpns_up(), up)
        self.assertEqual(WORLD.logins_seen()[seen:], logins)
        if up:
            # Its own hang-up takes the VPN down and leaves the LAN up.
            self.assertIsNone(hang_up())
            wait_until(lambda: vpns_up() == [], 'the hang-up', timeout=SETTLE_TIMEOUT)
            self.assertEqual(lan_state(), 'activated')
        return result

    def test_the_faces_give_the_same_answers(self):
        posix = ProgramFolder(BUILD, WORK, nm_library(BUILD))
        for what, command, wine_locale, posix_locale, up, logins in WINE_ROWS:
            with self.subTest(what):
                env = without_locale(LANG=posix_locale)
                expected = self.run_row(lambda *args: posix.run(*args, env=env), command, up,
                                        logins, lambda: posix.run('/HANGUP', env=env))
                self.assertIsNotNone(expected)
                if command == ('/GETLIST',):
                    self.assertEqual(CYRILLIC_VPN.encode() in expected, wine_locale == CYRILLIC)
                for host in self.hosts:
                    with self.subTest(host.name):
                        self.assertEqual(self.run_row(
                            lambda *args: host.run(*args, locale=wine_locale), command, up,
                            logins, lambda: host.run('/HANGUP', locale=wine_locale)), expected)


if __name__ == '__main__':
    result = unittest.main(argv=[sys.argv[0], '-v'], exit=False).result
    if not result.wasSuccessful():
        # NetworkManager logs at debug level; its notices and warnings tell what went wrong,
        # its shutdown at the end does not.
        with open(WORLD.nm_log, 'rb') as log:
            notices = [entry for entry in log.readlines() if not entry.startswith(b'<debug>')]
        sys.stderr.write('--- NetworkManager log, notices and warnings (tail) ---\n')
        sys.stderr.write(b''.join(notices[-80:]).decode('utf-8', 'replace'))
        sys.stderr.write('--- OpenVPN server log (tail) ---\n')
        sys.stderr.write(''.join(WORLD.server_log().splitlines(keepends=True)[-20:]))
    sys.exit(0 if result.wasSuccessful() else 1)
