"""The NetworkManager library against python-dbusmock's NetworkManager template on a
private system bus, with nm_dial_template.py acting out dials: the paths a local
NetworkManager cannot show here (secrets asked for and refused, a profile that vanishes,
NetworkManager going away mid-dial, many profiles, names beyond the code page), and no
bus at all.

Usage: mock_nm_test.py BUILD_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import dbus
import dbusmock

from nmtest import COMMAND_TIMEOUT, ProgramFolder, line, nm_library, standin_answer

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None

# The program's ANSI code page is its locale's: the answers below are those of
# Windows-1252 (the "C" locale) unless a test names another locale.
UTF8_LOCALE, WINDOWS_1252_LOCALE = 'C.UTF-8', 'C'


def in_locale(name):
    """This environment with the locale pinned to the one named."""
    env = {key: value for key, value in os.environ.items() if key not in ('LC_ALL', 'LC_CTYPE')}
    env['LANG'] = name
    return env


for variable in ('LC_ALL', 'LC_CTYPE'):
    os.environ.pop(variable, None)
os.environ['LANG'] = WINDOWS_1252_LOCALE

HERE = os.path.dirname(os.path.abspath(__file__))
MANAGER_PATH = '/org/freedesktop/NetworkManager'
SETTINGS_PATH = '/org/freedesktop/NetworkManager/Settings'

# RASCONNSTATE values and codes the probe prints.
OPEN_PORT, CONNECT_DEVICE, AUTHENTICATE = 0, 2, 5
CONNECTED, DISCONNECTED = 0x2000, 0x2001


def bridge_profile(name):
    return {'connection': {'id': name, 'type': 'bridge', 'autoconnect': False},
            'bridge': {'stp': False}}


def wired_login(name, identity):
    return {'connection': {'id': name, 'type': '802-3-ethernet', 'autoconnect': False},
            '802-3-ethernet': {'mtu': dbus.UInt32(0)},
            '802-1x': {'eap': ['md5'], 'identity': identity,
                       'password-flags': dbus.UInt32(2)}}


class MockNetworkManager(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()
        cls.work = tempfile.mkdtemp()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)
        super().tearDownClass()

    def setUp(self):
        self.log = open(os.path.join(self.work, 'mock.log'), 'wb')
        self.mock, self.mock_object = self.spawn_server_template(
            'networkmanager', {}, stdout=self.log)
        self.manager = self.get_dbus(system_bus=True).get_object(
            'org.freedesktop.NetworkManager', MANAGER_PATH)
        self.manager.AddTemplate(os.path.join(HERE, 'nm_dial_template.py'), {},
                                 dbus_interface=dbusmock.MOCK_IFACE)
        self.manager.AddEthernetDevice('mock_Ethernet1', 'eth0', dbus.UInt32(30),
                                       dbus_interface=dbusmock.MOCK_IFACE)
        self.settings = self.get_dbus(system_bus=True).get_object(
            'org.freedesktop.NetworkManager', SETTINGS_PATH)
        self.program = ProgramFolder(BUILD, self.work, nm_library(BUILD))
        shutil.copy(os.path.join(BUILD, 'tests', 'nm', 'nmras_probe'), self.program.folder)

    def tearDown(self):
        if self.mock.poll() is None:
            self.mock.terminate()
            self.mock.wait()
        self.log.close()
        shutil.rmtree(self.program.folder)

    def add(self, profile, behaviour=None):
        path = self.settings.AddConnection(profile,
                                           dbus_interface='org.freedesktop.NetworkManager.Settings')
        if behaviour:
            self.manager.SetDialBehaviour(profile['connection']['id'], behaviour,
                                          dbus_interface=dbusmock.MOCK_IFACE)
        return path

    def probe(self, *args, env=None):
        completed = subprocess.run(['./nmras_probe', *args], cwd=self.program.folder, env=env,
                                   stdout=subprocess.PIPE, timeout=COMMAND_TIMEOUT, check=True)
        return completed.stdout.decode('utf-8', 'replace').splitlines()

    def dial(self, name, user='', password=''):
        """RasDialA's code and the (state, error) pairs the notifier reported."""
        lines = self.probe('dial', name, user, password)
        return lines[0], [tuple(int(n) for n in entry.split()) for entry in lines[1:]]

    def test_a_password_asked_for_is_the_dialled_one(self):
        self.add(wired_login('Wired login', 'bob'), 'secrets pa55 word')
        self.assertEqual(self.dial('Wired login', 'bob', 'pa55 word'),
                         ('RasDialA 0', [(OPEN_PORT, 0), (CONNECT_DEVICE, 0), (AUTHENTICATE, 0),
                                         (CONNECTED, 0)]))
        self.assertEqual(self.probe('connections'),
                         [f'Wired login|802-3-ethernet|eth0|0 {CONNECTED}'])
        self.assertEqual(self.probe('hangup'), ['RasHangUpA 0'])
        self.assertEqual(self.probe('connections'), [])

    def test_refused_or_missing_secrets_end_the_dial_with_691(self):
        self.add(wired_login('Wired login', 'bob'), 'secrets pa55 word')
        for user, password in (('bob', 'wrong'), ('bob', ''), ('mallory', 'pa55 word')):
            with self.subTest(user=user, password=password):
                code, states = self.dial('Wired login', user, password)
                self.assertEqual(code, 'RasDialA 0')
                self.assertEqual(states[-1], (DISCONNECTED, 691))
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Wired login', '/USER', 'bob',
                                          '/PASS', 'wrong'),
                         line('Result', '1') + line('IsConnected', '0'))
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Wired login', '/USER', 'bob',
                                          '/PASS', 'pa55 word'),
                         line('Result', '1') + line('IsConnected', '1'))

    def test_a_profile_that_vanishes(self):
        self.add(bridge_profile('Office'), 'vanish')
        self.assertEqual(self.dial('Office'),
                         ('RasDialA 0', [(OPEN_PORT, 0), (CONNECT_DEVICE, 0), (DISCONNECTED, 623)]))
        # Gone between the listing and the dial: refused before anything starts.
        path = self.add(bridge_profile('Home'))
        self.assertEqual(self.program.run('/GETLIST'), line('List', 'Home'))
        self.get_dbus(system_bus=True).get_object('org.freedesktop.NetworkManager', path).Delete(
            dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
        self.assertEqual(self.dial('Home'), ('RasDialA 623', []))
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Home'),
                         line('Result', '0') + line('IsConnected', '0'))

    def test_networkmanager_going_away_mid_dial(self):
        self.add(bridge_profile('Office'), 'hang')
        dial = subprocess.Popen(['./raviriz32', '/DIALUP', '/NAME', 'Office', '/INIFILE',
                                 'result.ini'], cwd=self.program.folder)
        deadline = time.monotonic() + COMMAND_TIMEOUT
        while not self.manager.Get('org.freedesktop.NetworkManager', 'ActiveConnections',
                                   dbus_interface=dbus.PROPERTIES_IFACE):
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.02)
        self.mock.terminate()
        self.mock.wait()
        self.assertEqual(dial.wait(timeout=COMMAND_TIMEOUT), 0)
        with open(self.program.result, 'rb') as result:
            self.assertEqual(result.read(), line('Result', '1') + line('IsConnected', '0'))

    def test_more_than_a_hundred_profiles_are_all_listed(self):
        names = [f'Profile {number:03}' for number in range(1, 122)]
        for name in names:
            self.add(bridge_profile(name))
        self.assertEqual(self.program.run('/GETLIST'), line('List', '\t'.join(names)))

    def test_names_beyond_the_code_page(self):
        for name in ('Büro Köln', 'Офис', '東京 VPN', 'x' * 257, 'x' * 256):
            self.add(bridge_profile(name))
        self.assertEqual(self.program.run('/GETLIST'),
                         line('List', '\t'.join(['Büro Köln', '????', '?? VPN', 'x' * 256])))
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Büro Köln'),
                         line('Result', '1') + line('IsConnected', '1'))
        self.assertEqual(self.probe('connections'), [f'B\ufffdro K\ufffdln|bridge|eth0|0 {CONNECTED}'])

    def test_a_cyrillic_name_in_the_locales_code_page(self):
        self.add(bridge_profile('Офис VPN'))
        # Windows-1252 first: its refusal dials nothing, so the UTF-8 dial finds no
        # connection up.
        for locale, listed, dialled, connected in (
                (WINDOWS_1252_LOCALE, '???? VPN', '0', []),
                (UTF8_LOCALE, 'Офис VPN', '1', [f'Офис VPN|bridge|eth0|0 {CONNECTED}'])):
            with self.subTest(locale=locale):
                env = in_locale(locale)
                self.assertEqual(self.program.run('/GETLIST', env=env), line('List', listed))
                self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Офис VPN', env=env),
                                 line('Result', dialled) + line('IsConnected', dialled))
                self.assertEqual(self.probe('connections', env=env), connected)

    def test_stored_credentials_networkmanager_does_not_give(self):
        self.add(wired_login('Wired login', 'bob'))
        self.assertEqual(self.program.run('/GETUSERPASS', '/NAME', 'Wired login'),
                         standin_answer(BUILD, self.work, '[Wired login]\nUserName=bob\n',
                                        '/GETUSERPASS', '/NAME', 'Wired login'))

    def test_without_a_bus_every_answer_is_the_neutral_one(self):
        self.add(bridge_profile('Office'))
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS='unix:path=' + os.path.join(self.work, 'none'))
        for args, expected in ((['/GETLIST'], line('List', '')),
                               (['/ISCONNECTED'], line('IsConnected', '0')),
                               (['/DIALUP', '/NAME', 'Office'],
                                line('Result', '0') + line('IsConnected', '0')),
                               (['/GETUSERPASS', '/NAME', 'Office'],
                                standin_answer(BUILD, self.work, '', '/GETUSERPASS', '/NAME', 'Office'))):
            with self.subTest(args=args):
                started = time.monotonic()
                self.assertEqual(self.program.run(*args, env=env), expected)
                self.assertLess(time.monotonic() - started, 5)


if __name__ == '__main__':
    unittest.main(verbosity=2)
