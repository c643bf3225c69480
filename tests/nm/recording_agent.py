"""A desktop session's own secret agent, as the tests need one: it registers with
NetworkManager on the system bus, notes every secrets request it gets (one JSON line per
request: the profile's name and uuid, the setting, the hints and the flags) and answers a
VPN request with the password it read from its standard input (an empty line: it has
none, and says so as an agent without the secret does).

Usage: recording_agent.py RECORD_FILE [IDENTIFIER] < password line
It prints "registered" once NetworkManager has taken the registration."""

import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

AGENT_PATH = '/org/freedesktop/NetworkManager/SecretAgent'
AGENT_INTERFACE = 'org.freedesktop.NetworkManager.SecretAgent'


class NoSecrets(dbus.DBusException):
    _dbus_error_name = 'org.freedesktop.NetworkManager.SecretAgent.NoSecrets'


class RecordingAgent(dbus.service.Object):
    def __init__(self, bus, record, password):
        super().__init__(bus, AGENT_PATH)
        self.record = record
        self.password = password

    @dbus.service.method(AGENT_INTERFACE, in_signature='a{sa{sv}}osasu',
                         out_signature='a{sa{sv}}')
    def GetSecrets(self, connection, path, setting_name, hints, flags):
        with open(self.record, 'a', encoding='utf-8') as record:
            record.write(json.dumps({'id': str(connection['connection']['id']),
                                     'uuid': str(connection['connection']['uuid']),
                                     'setting': str(setting_name),
                                     'hints': [str(hint) for hint in hints],
                                     'flags': int(flags)}) + '\n')
        if setting_name != 'vpn' or not self.password:
            raise NoSecrets('no secrets here')
        return {'vpn': {'secrets': dbus.Dictionary({'password': self.password},
                                                   signature='ss')}}

    @dbus.service.method(AGENT_INTERFACE, in_signature='os')
    def CancelGetSecrets(self, path, setting_name):
        pass

    @dbus.service.method(AGENT_INTERFACE, in_signature='a{sa{sv}}o')
    def SaveSecrets(self, connection, path):
        pass

    @dbus.service.method(AGENT_INTERFACE, in_signature='a{sa{sv}}o')
    def DeleteSecrets(self, connection, path):
        pass


def main():
    record = sys.argv[1]
    identifier = sys.argv[2] if len(sys.argv) > 2 else 'org.example.desktop'
    password = sys.stdin.readline().rstrip('\n')
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    agent = RecordingAgent(bus, record, password)
    manager = bus.get_object('org.freedesktop.NetworkManager',
                             '/org/freedesktop/NetworkManager/AgentManager')
    manager.RegisterWithCapabilities(identifier, dbus.UInt32(0),
                                     dbus_interface='org.freedesktop.NetworkManager.AgentManager')
    print('registered', flush=True)
    GLib.MainLoop().run()
    del agent


if __name__ == '__main__':
    main()
