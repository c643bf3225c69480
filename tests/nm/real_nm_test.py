"""The NetworkManager library against a real NetworkManager on a machine shaped like a
desktop (nm_world.py, inside the namespaces run_real_nm.sh makes): a wired LAN that stays
up, OpenVPN profiles whose server on 127.0.0.1 checks user names and passwords, and an
802.1X authenticator. The program lists, dials, sees and hangs up the VPNs; its result
files are compared byte for byte.

The Windows program under Wine with the library's Wine module beside it meets one table
of rows beside the POSIX program, when the Windows builds are given (wine_hosts.py).

Usage (inside the namespaces): real_nm_test.py BUILD_DIR WORK_DIR [WIN64 WINELIB64 WIN32
WINELIB32]; the build tree is installed under WORK_DIR/installed."""

import json
import os
import shutil
import subprocess
import sys
import time
import unittest

import dbus

from nm_world import (ASKED_VPN, CYRILLIC_VPN, EAP_PASSWORD, EAP_USER, LAN, STORED_VPN,
                      SUPPLICANT_LINK, VPN_USER, VPN_USERS, World, active_ids, nmcli, profiles,
                      wait_until)
from nmtest import ProgramFolder, line, nm_library, standin_answer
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
        with open(file, 'rb') as opened:
            if secret.encode() in opened.read():
                holding.append(file)
    return holding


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

    def test_getuserpass_gives_what_networkmanager_stores(self):
        add_wired_login('rzeth0')
        for name, phone_book in (
                (STORED_VPN,
                 f'[{STORED_VPN}]\nUserName={VPN_USER}\nPassword={VPN_USERS[VPN_USER]}\n'),
                (ASKED_VPN, f'[{ASKED_VPN}]\nUserName={VPN_USER}\n'),
                # No entries.
                (LAN, '[Office]\n'),
                ('Wired login', '[Office]\n'),
                ('Nowhere', '[Office]\n')):
            with self.subTest(name=name):
                self.assertEqual(self.program.run('/GETUSERPASS', '/NAME', name),
                                 standin_answer(BUILD, WORK, phone_book,
                                                '/GETUSERPASS', '/NAME', name))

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

    def test_the_installed_program_finds_the_library_beside_it(self):
        folder = os.path.join(WORK, 'installed', 'lib', 'raviriz32')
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
        """One run through one face: the result's text, and the world's answer."""
        WORLD.ensure_lan_up()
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
                restore_world(self.world_profiles)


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
