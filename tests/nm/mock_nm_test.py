"""The NetworkManager library against python-dbusmock's NetworkManager template on a
private system bus, with nm_dial_template.py acting out dials: the paths a local
NetworkManager cannot show here (secrets asked for and refused, requests for other
profiles, a profile that vanishes, NetworkManager going away mid-dial, slow answers
interrupted by signals, the profile types no namespace can bring up, many profiles, names
beyond the code page), and no bus at all.

Usage: mock_nm_test.py BUILD_DIR"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import dbus
import dbus.mainloop.glib
import dbusmock
from gi.repository import GLib

from nmtest import (COMMAND_TIMEOUT, SAVED_PASSWORD_HANDLE, ProgramFolder, line, nm_library,
                    standin_answer)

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
OPEN_PORT, CONNECT_DEVICE = 0, 2
CONNECTED, DISCONNECTED = 0x2000, 0x2001


PERMISSION_DENIED = 'org.freedesktop.NetworkManager.SecretAgent.PermissionDenied'
NO_SECRETS = 'org.freedesktop.NetworkManager.SecretAgent.NoSecrets'
USER_CANCELED = 'org.freedesktop.NetworkManager.SecretAgent.UserCanceled'
OPENVPN = 'org.freedesktop.NetworkManager.openvpn'


def typed_profile(name, kind, **settings):
    profile = {'connection': {'id': name, 'type': kind, 'autoconnect': False}}
    profile.update(settings)
    return profile


def bridge_profile(name):
    return typed_profile(name, 'bridge', bridge={'stp': False})


def vpn_profile(name, user, password=None):
    """An OpenVPN profile whose password is stored (given) or asked for."""
    vpn = {'service-type': OPENVPN,
           'data': dbus.Dictionary({'username': user, 'remote': '127.0.0.1',
                                    'password-flags': '0' if password else '2'},
                                   signature='ss')}
    if password:
        vpn['secrets'] = dbus.Dictionary({'password': password}, signature='ss')
    return typed_profile(name, 'vpn', vpn=vpn)


class SilentBus:
    """A unix socket that takes every connection and never answers it: a system bus that
    hangs before a client's authentication is through."""

    def __init__(self, path):
        self.address = 'unix:path=' + path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen()
        self.taken = []
        threading.Thread(target=self.take_all, daemon=True).start()

    def take_all(self):
        try:
            while True:
                self.taken.append(self.listener.accept()[0])
        except OSError:
            pass  # closed

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        for connection in self.taken:
            connection.close()


class RestartingBus:
    """A private system bus at a socket path of its own, which can stop and start again
    there, as a system bus restarted under a running program."""

    def __init__(self, folder):
        socket_path = os.path.join(folder, 'restarting_bus')
        self.address = 'unix:path=' + socket_path
        self.config = os.path.join(folder, 'restarting_bus.conf')
        with open(self.config, 'w', encoding='utf-8') as config:
            config.write(f'''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <keep_umask/>
  <listen>unix:path={socket_path}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
''')
        self.pid = None

    def start(self):
        self.pid, _ = dbusmock.DBusTestCase.start_dbus(conf=self.config)

    def stop(self):
        """Stops the bus and waits until it is gone."""
        if self.pid is None:
            return
        os.kill(self.pid, signal.SIGTERM)
        deadline = time.monotonic() + COMMAND_TIMEOUT
        while time.monotonic() < deadline:
            try:
                os.kill(self.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.02)
        self.pid = None


class JoiningClients:
    """The unique names of the connections that join the bus while this watches: the bus
    announces each with NameOwnerChanged."""

    def __init__(self):
        self.bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'],
                                          mainloop=dbus.mainloop.glib.DBusGMainLoop())
        self.joined = []
        self.bus.add_signal_receiver(self.on_owner_changed, 'NameOwnerChanged',
                                     'org.freedesktop.DBus', 'org.freedesktop.DBus',
                                     '/org/freedesktop/DBus')

    def on_owner_changed(self, name, old_owner, new_owner):
        if name.startswith(':') and not old_owner and new_owner:
            self.joined.append(str(name))

    def since(self, count):
        """The names that joined after the first `count`."""
        # A round trip to the bus: every announcement it sent before has arrived.
        self.bus.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus',
                               'org.freedesktop.DBus', 'GetId', '', ())
        while GLib.MainContext.default().iteration(False):
            pass
        return self.joined[count:]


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

    def agent_answers(self):
        return [str(answer) for answer in
                self.manager.AgentAnswers(dbus_interface=dbusmock.MOCK_IFACE)]

    def profile_settings(self):
        """The settings of every profile NetworkManager holds, copies included."""
        bus = self.get_dbus(system_bus=True)
        return [bus.get_object('org.freedesktop.NetworkManager', path).GetSettings(
                    dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
                for path in self.settings.ListConnections(
                    dbus_interface='org.freedesktop.NetworkManager.Settings')]

    def test_the_dialled_password_is_the_copys_own(self):
        # The copy holds the dialled password as one NetworkManager keeps: nobody is asked.
        self.add(vpn_profile('Office VPN', 'bob'), 'secrets bob:pa55 word')
        self.assertEqual(self.dial('Office VPN', 'bob', 'pa55 word'),
                         ('RasDialA 0', [(OPEN_PORT, 0), (CONNECT_DEVICE, 0), (CONNECTED, 0)]))
        self.assertEqual(self.agent_answers(), [])
        self.assertEqual(self.probe('connections'), [f'Office VPN|vpn|eth0|0 {CONNECTED}'])
        # The copy that is up is no second entry.
        self.assertEqual(len(self.profile_settings()), 2)
        self.assertEqual(self.program.run('/GETLIST'), line('List', 'Office VPN'))
        self.assertEqual(self.probe('hangup'), ['RasHangUpA 0'])
        self.assertEqual(self.probe('connections'), [])
        self.assertEqual(len(self.profile_settings()), 1)

    def test_the_handle_dials_the_profile_itself_with_its_saved_password(self):
        self.add(vpn_profile('Office VPN', 'bob', 'bobs word'), 'secrets bob:bobs word')
        for user in ('bob', ''):
            with self.subTest(user=user):
                self.assertEqual(self.dial('Office VPN', user, SAVED_PASSWORD_HANDLE)[1][-1],
                                 (CONNECTED, 0))
                self.assertEqual(len(self.profile_settings()), 1)
                self.assertEqual(self.probe('hangup'), ['RasHangUpA 0'])
        self.assertEqual(self.agent_answers(), [])

    def test_the_dialled_user_is_used_and_the_profile_left_as_it_was(self):
        self.add(vpn_profile('Office VPN', 'bob', 'bobs word'), 'secrets alice:al1ce')
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Office VPN', '/USER', 'alice',
                                          '/PASS', 'al1ce'),
                         line('Result', '1') + line('IsConnected', '1'))
        stored, copy = self.profile_settings()
        self.assertEqual(stored['vpn']['data']['username'], 'bob')
        self.assertEqual(stored['vpn']['data']['password-flags'], '0')
        self.assertEqual(copy['connection']['id'], 'Office VPN')
        self.assertNotEqual(copy['connection']['uuid'], stored['connection']['uuid'])
        self.assertEqual((copy['vpn']['data']['username'], copy['vpn']['data']['password-flags'],
                          copy['vpn']['data']['remote']), ('alice', '0', '127.0.0.1'))
        self.assertEqual(self.agent_answers(), [])
        self.assertIsNone(self.program.run('/HANGUP'))
        self.assertEqual([settings['vpn']['data']['username']
                          for settings in self.profile_settings()], ['bob'])

    def test_refused_or_missing_secrets_end_the_dial_with_691(self):
        self.add(vpn_profile('Office VPN', 'bob'), 'secrets bob:pa55 word')
        for user, password, answers in (
                # Refused, the copy's password is asked for again: cancelled.
                ('bob', 'wrong', [USER_CANCELED]),
                # Nothing to give: cancelled, so that no desktop agent is asked to prompt.
                ('bob', '', [USER_CANCELED]),
                ('', '', [USER_CANCELED]),
                # Not saved, the handle is a password as any other.
                ('bob', SAVED_PASSWORD_HANDLE, [USER_CANCELED]),
                ('mallory', 'pa55 word', [USER_CANCELED])):
            with self.subTest(user=user, password=password):
                before = len(self.agent_answers())
                code, states = self.dial('Office VPN', user, password)
                self.assertEqual(code, 'RasDialA 0')
                self.assertEqual(states[-1], (DISCONNECTED, 691))
                self.assertEqual(self.agent_answers()[before:], answers)
                self.assertEqual(len(self.profile_settings()), 1)
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Office VPN', '/USER', 'bob',
                                          '/PASS', 'wrong'),
                         line('Result', '1') + line('IsConnected', '0'))
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Office VPN', '/USER', 'bob',
                                          '/PASS', 'pa55 word'),
                         line('Result', '1') + line('IsConnected', '1'))

    def test_requests_for_other_profiles_are_left_to_other_agents(self):
        self.add(vpn_profile('Home VPN', 'carol'))
        self.add(vpn_profile('Office VPN', 'bob'), 'other bob:pa55 word')
        self.assertEqual(self.dial('Office VPN', 'bob', 'pa55 word')[1][-1], (CONNECTED, 0))
        self.assertEqual(self.agent_answers(), [NO_SECRETS])
        self.probe('hangup')
        # Only other profiles asked for: nothing is given, and the dial ends for want of
        # secrets.
        self.manager.SetDialBehaviour('Office VPN', 'others-only',
                                      dbus_interface=dbusmock.MOCK_IFACE)
        self.assertEqual(self.dial('Office VPN', 'bob', 'pa55 word')[1][-1], (DISCONNECTED, 691))
        self.assertEqual(self.agent_answers()[1:], [NO_SECRETS])

    def test_only_networkmanager_may_ask_the_dials_agent(self):
        self.add(vpn_profile('Office VPN', 'bob'), 'hang')
        dial = subprocess.Popen(['./nmras_probe', 'dial', 'Office VPN', 'bob', 'pa55 word'],
                                cwd=self.program.folder, stdout=subprocess.PIPE)
        deadline = time.monotonic() + COMMAND_TIMEOUT
        while not self.manager.Get('org.freedesktop.NetworkManager', 'ActiveConnections',
                                   dbus_interface=dbus.PROPERTIES_IFACE):
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.02)
        agent = str(self.manager.Agents(dbus_interface=dbusmock.MOCK_IFACE)[-1])
        bus = self.get_dbus(system_bus=True)
        copy_path = self.settings.ListConnections(
            dbus_interface='org.freedesktop.NetworkManager.Settings')[-1]
        copy = bus.get_object('org.freedesktop.NetworkManager', copy_path).GetSettings(
            dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
        with self.assertRaises(dbus.exceptions.DBusException) as refused:
            bus.call_blocking(agent, '/org/freedesktop/NetworkManager/SecretAgent',
                              'org.freedesktop.NetworkManager.SecretAgent', 'GetSecrets',
                              'a{sa{sv}}osasu', (copy, copy_path, 'vpn', [], dbus.UInt32(1)))
        self.assertEqual(refused.exception.get_dbus_name(), PERMISSION_DENIED)
        self.mock.terminate()
        self.mock.wait()
        self.assertEqual(dial.communicate(timeout=COMMAND_TIMEOUT)[0].decode().splitlines()[-1],
                         f'{DISCONNECTED} 668')

    def test_the_handle_of_a_dial_is_its_connection(self):
        self.add(vpn_profile('Office VPN', 'bob'), 'secrets bob:pa55 word')
        self.assertEqual(self.probe('dial-hangup', 'Office VPN', 'bob', 'pa55 word')[-2:],
                         [f'RasGetConnectStatusA 0 {CONNECTED}', 'RasHangUpA 0'])
        self.assertEqual(self.probe('connections'), [])

    def test_error_strings_need_room_for_their_end(self):
        for code in ('691', '668', '12345'):
            with self.subTest(code=code):
                too_small, past, fits = self.probe('errorstring', code)
                self.assertEqual((too_small, past), ('603', 'untouched'))
                self.assertTrue(fits.startswith('0 '), fits)

    def test_an_answer_waited_for_survives_signals(self):
        for name in ('Home VPN', 'Office VPN', 'Spare VPN'):
            self.add(vpn_profile(name, 'bob'))
        self.manager.SetDialBehaviour('Office VPN', 'slow-settings 1500',
                                      dbus_interface=dbusmock.MOCK_IFACE)
        probe = subprocess.Popen(['./nmras_probe', 'entries'], cwd=self.program.folder,
                                 stdout=subprocess.PIPE)
        self.assertEqual(probe.stdout.readline(), b'ready\n')
        while probe.poll() is None:
            probe.send_signal(signal.SIGUSR1)
            time.sleep(0.1)
        lines = probe.communicate()[0].decode().splitlines()
        self.assertEqual(lines[:-1], ['RasEnumEntriesA 0', 'Home VPN', 'Office VPN', 'Spare VPN'])
        self.assertGreater(int(lines[-1].split()[1]), 5)

    def test_only_remote_access_profiles_are_entries_and_connections(self):
        profiles = [
            (typed_profile('Wired LAN', '802-3-ethernet'), False),
            (typed_profile('Wi-Fi', '802-11-wireless'), False),
            (bridge_profile('Bridge'), False),
            (typed_profile('Loop', 'loopback'), False),
            (typed_profile('Phone PAN', 'bluetooth', bluetooth={'type': 'panu'}), False),
            (typed_profile('Phone DUN', 'bluetooth', bluetooth={'type': 'dun'},
                           gsm={'username': 'web'}), True),
            (typed_profile('DSL', 'pppoe', pppoe={'username': 'dsl'}), True),
            (typed_profile('Mobile', 'gsm', gsm={'username': 'web', 'apn': 'internet'}), True),
            (typed_profile('Tunnel', 'wireguard', wireguard={'listen-port': dbus.UInt32(0)}), True),
            (vpn_profile('Office VPN', 'bob'), True),
        ]
        for profile, _ in profiles:
            self.add(profile)
        entries = [profile['connection']['id'] for profile, entry in profiles if entry]
        self.assertEqual(self.program.run('/GETLIST'), line('List', '\t'.join(entries)))
        # With only the LANs up no remote-access connection is; a hang-up leaves them up.
        for profile, entry in profiles:
            if not entry:
                self.manager.ActivateConnection(self.add(profile), '/', '/')
        self.assertEqual(self.program.run('/ISCONNECTED'), line('IsConnected', '0'))
        self.assertIsNone(self.program.run('/HANGUP'))
        lans_up = self.manager.Get('org.freedesktop.NetworkManager', 'ActiveConnections',
                                   dbus_interface=dbus.PROPERTIES_IFACE)
        self.assertEqual(len(lans_up), 5)
        for name in entries:
            with self.subTest(name=name):
                self.assertEqual(self.program.run('/DIALUP', '/NAME', name),
                                 line('Result', '1') + line('IsConnected', '1'))
                self.assertEqual([record.split('|')[0] for record in self.probe('connections')],
                                 [name])
                self.assertIsNone(self.program.run('/HANGUP'))
                self.assertEqual(self.probe('connections'), [])

    def test_a_profile_that_vanishes(self):
        self.add(vpn_profile('Office', 'bob'), 'vanish')
        self.assertEqual(self.dial('Office'),
                         ('RasDialA 0', [(OPEN_PORT, 0), (CONNECT_DEVICE, 0), (DISCONNECTED, 623)]))
        # Gone between the listing and the dial: refused before anything starts.
        path = self.add(vpn_profile('Home', 'bob'))
        self.assertEqual(self.program.run('/GETLIST'), line('List', 'Home'))
        self.get_dbus(system_bus=True).get_object('org.freedesktop.NetworkManager', path).Delete(
            dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
        self.assertEqual(self.dial('Home'), ('RasDialA 623', []))
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Home'),
                         line('Result', '0') + line('IsConnected', '0'))

    def test_networkmanager_going_away_mid_dial(self):
        self.add(vpn_profile('Office', 'bob'), 'hang')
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
        # More than the 128 calls awaiting replies that a system bus lets one connection
        # have: the bus refuses the rest.
        names = [f'Profile {number:03}' for number in range(1, 151)]
        for name in names:
            self.add(vpn_profile(name, 'bob'))
        self.assertEqual(self.program.run('/GETLIST'), line('List', '\t'.join(names)))

    def test_names_beyond_the_code_page(self):
        for name in ('Büro Köln', 'Офис', '東京 VPN', 'x' * 257, 'x' * 256):
            self.add(vpn_profile(name, 'bob'))
        self.assertEqual(self.program.run('/GETLIST'),
                         line('List', '\t'.join(['Büro Köln', '????', '?? VPN', 'x' * 256])))
        self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Büro Köln'),
                         line('Result', '1') + line('IsConnected', '1'))
        self.assertEqual(self.probe('connections'), [f'B\ufffdro K\ufffdln|vpn|eth0|0 {CONNECTED}'])

    def test_a_cyrillic_name_in_the_locales_code_page(self):
        self.add(vpn_profile('Офис VPN', 'bob'))
        # Windows-1252 first: its refusal dials nothing, so the UTF-8 dial finds no
        # connection up.
        for locale, listed, dialled, connected in (
                (WINDOWS_1252_LOCALE, '???? VPN', '0', []),
                (UTF8_LOCALE, 'Офис VPN', '1', [f'Офис VPN|vpn|eth0|0 {CONNECTED}'])):
            with self.subTest(locale=locale):
                env = in_locale(locale)
                self.assertEqual(self.program.run('/GETLIST', env=env), line('List', listed))
                self.assertEqual(self.program.run('/DIALUP', '/NAME', 'Офис VPN', env=env),
                                 line('Result', dialled) + line('IsConnected', dialled))
                self.assertEqual(self.probe('connections', env=env), connected)

    def test_a_saved_password_is_given_as_its_handle(self):
        self.add(vpn_profile('Asked VPN', 'bob'))
        self.add(vpn_profile('Stored VPN', 'carol', 'car0l'))
        self.add(typed_profile('Mobile', 'gsm', gsm={'username': 'web',
                                                     'password-flags': dbus.UInt32(2)}))
        self.add(typed_profile('DSL', 'pppoe', pppoe={'username': 'dsl'}))
        for name, phone_book in (
                ('Asked VPN', '[Asked VPN]\nUserName=bob\n'),
                ('Stored VPN', f'[Stored VPN]\nUserName=carol\nPassword={SAVED_PASSWORD_HANDLE}\n'),
                ('Mobile', '[Mobile]\nUserName=web\n'),
                # No flags: NetworkManager keeps it.
                ('DSL', f'[DSL]\nUserName=dsl\nPassword={SAVED_PASSWORD_HANDLE}\n')):
            with self.subTest(name=name):
                self.assertEqual(self.program.run('/GETUSERPASS', '/NAME', name),
                                 standin_answer(BUILD, self.work, phone_book,
                                                '/GETUSERPASS', '/NAME', name))

    def neutral_answers(self, name):
        """The commands on the profile of that name, each with the answer the program gives
        when NetworkManager gives nothing."""
        return ((['/GETLIST'], line('List', '')),
                (['/ISCONNECTED'], line('IsConnected', '0')),
                (['/DIALUP', '/NAME', name], line('Result', '0') + line('IsConnected', '0')),
                (['/GETUSERPASS', '/NAME', name],
                 standin_answer(BUILD, self.work, '', '/GETUSERPASS', '/NAME', name)))

    def test_without_a_bus_every_answer_is_the_neutral_one(self):
        self.add(vpn_profile('Office', 'bob'))
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS='unix:path=' + os.path.join(self.work, 'none'))
        for args, expected in self.neutral_answers('Office'):
            with self.subTest(args=args):
                started = time.monotonic()
                self.assertEqual(self.program.run(*args, env=env), expected)
                self.assertLess(time.monotonic() - started, 5)

    def test_a_bus_that_never_answers_gives_the_neutral_answers_in_time(self):
        self.add(vpn_profile('Office', 'bob'))
        bus = SilentBus(os.path.join(self.work, 'silent'))
        try:
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.address)
            for args, expected in self.neutral_answers('Office'):
                with self.subTest(args=args):
                    started = time.monotonic()
                    self.assertEqual(self.program.run(*args, env=env), expected)
                    # Far within the program's own freeze watch, and the bus was asked.
                    self.assertLess(time.monotonic() - started, 10)
                    self.assertTrue(bus.taken)
        finally:
            bus.close()

    def test_a_profile_left_unanswered_leaves_nothing_listed(self):
        # NetworkManager answers for two profiles and never for the third: the list is
        # nothing, never the two, and nothing of it is dialled or asked for.
        for name in ('Home VPN', 'Office VPN', 'Spare VPN'):
            self.add(vpn_profile(name, 'bob'))
        self.manager.SetDialBehaviour('Office VPN', 'unanswered-settings',
                                      dbus_interface=dbusmock.MOCK_IFACE)
        for args, expected in self.neutral_answers('Home VPN'):
            with self.subTest(args=args):
                started = time.monotonic()
                self.assertEqual(self.program.run(*args), expected)
                self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(self.manager.Get('org.freedesktop.NetworkManager', 'ActiveConnections',
                                          dbus_interface=dbus.PROPERTIES_IFACE), [])

    def test_entry_points_called_at_once_from_threads_take_turns_on_one_connection(self):
        names = ('Home VPN', 'Office VPN', 'Spare VPN')
        for name in names:
            self.add(vpn_profile(name, 'bob'))
        clients = JoiningClients()
        self.assertEqual(self.probe('entries-at-once', '4'),
                         ['|'.join(('RasEnumEntriesA 0',) + names)] * 4)
        self.assertEqual(len(clients.since(0)), 1)

    def networkmanager_with(self, names):
        """A NetworkManager with VPN profiles of those names on the bus the environment
        names."""
        mock, _ = self.spawn_server_template('networkmanager', {}, stdout=self.log)
        settings = self.get_dbus(system_bus=True).get_object('org.freedesktop.NetworkManager',
                                                             SETTINGS_PATH)
        for name in names:
            settings.AddConnection(vpn_profile(name, 'bob'),
                                   dbus_interface='org.freedesktop.NetworkManager.Settings')
        return mock

    def test_a_bus_restarted_under_a_running_process_is_connected_anew(self):
        names = ('Home VPN', 'Office VPN')
        listed = '|'.join(('RasEnumEntriesA 0',) + names)
        bus = RestartingBus(self.work)
        class_bus = os.environ['DBUS_SYSTEM_BUS_ADDRESS']
        os.environ['DBUS_SYSTEM_BUS_ADDRESS'] = bus.address
        mocks, probe = [], None
        try:
            bus.start()
            mocks.append(self.networkmanager_with(names))
            probe = subprocess.Popen(['./nmras_probe', 'entries-per-line'],
                                     cwd=self.program.folder, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
            answers = []
            for restart in (False, True):
                if restart:
                    bus.stop()
                    mocks[-1].wait(timeout=COMMAND_TIMEOUT)  # it ends with its bus
                    bus.start()
                    mocks.append(self.networkmanager_with(names))
                probe.stdin.write(b'\n')
                probe.stdin.flush()
                answers.append(probe.stdout.readline().decode().rstrip('\n'))
            self.assertEqual(answers, [listed, listed])
        finally:
            os.environ['DBUS_SYSTEM_BUS_ADDRESS'] = class_bus
            if probe:
                probe.stdin.close()
                probe.wait(timeout=COMMAND_TIMEOUT)
                probe.stdout.close()
            for mock in mocks:
                if mock.poll() is None:
                    mock.terminate()
                    mock.wait()
            bus.stop()

    def test_a_process_keeps_one_connection_for_its_entry_points(self):
        names = ('Home VPN', 'Office VPN', 'Spare VPN')
        for name in names:
            self.manager.ActivateConnection(self.add(vpn_profile(name, 'bob')), '/', '/')
        clients = JoiningClients()
        # Listing three connections and hanging each up; a dial has a connection of its own.
        for args, expected, connections in (
                (['/ISCONNECTED'], line('IsConnected', '1'), 1),
                (['/HANGUP'], None, 1),
                (['/DIALUP', '/NAME', 'Home VPN'],
                 line('Result', '1') + line('IsConnected', '1'), 2)):
            with self.subTest(args=args):
                before = len(clients.since(0))
                self.assertEqual(self.program.run(*args), expected)
                self.assertEqual(len(clients.since(before)), connections)
        self.assertEqual([record.split('|')[0] for record in self.probe('connections')],
                         ['Home VPN'])


if __name__ == '__main__':
    unittest.main(verbosity=2)
