"""Dials for python-dbusmock's NetworkManager template, loaded onto its manager object
with AddTemplate: a secret-agent manager that keeps the agents registered, and an
ActivateConnection that starts in "activating" and then acts out the behaviour set for
the profile with SetDialBehaviour, as NetworkManager would:

  connect            comes up
  secrets PASSWORD   asks the agent for the 802-1x password; comes up when it is
                     PASSWORD, else asks again as for a refused one; an agent's refusal
                     ends the activation with the device's reason, as NetworkManager does
  vanish             the profile is deleted while it activates
  hang               stays activating
"""

import dbus
import dbusmock
from gi.repository import GLib

from dbusmock import MOCK_IFACE
from dbusmock.templates.networkmanager import (ACTIVE_CONNECTION_IFACE, MANAGER_IFACE,
                                               MANAGER_OBJ)

AGENT_MANAGER_PATH = '/org/freedesktop/NetworkManager/AgentManager'
AGENT_MANAGER_IFACE = 'org.freedesktop.NetworkManager.AgentManager'
AGENT_PATH = '/org/freedesktop/NetworkManager/SecretAgent'
AGENT_IFACE = 'org.freedesktop.NetworkManager.SecretAgent'

ACTIVATING, ACTIVATED, DEACTIVATED = 1, 2, 4
REASON_NONE, REASON_DEVICE_DISCONNECTED, REASON_NO_SECRETS = 1, 3, 9
REASON_CONNECTION_REMOVED = 11
ALLOW_INTERACTION, REQUEST_NEW = 0x1, 0x2
STEP_MS = 20


def load(mock, _parameters):
    mock.dial_behaviours = {}
    mock.agents = []
    mock.AddObject(AGENT_MANAGER_PATH, AGENT_MANAGER_IFACE, {}, [])


def manager():
    return dbusmock.get_object(MANAGER_OBJ)


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='su', out_signature='',
                     sender_keyword='sender')
def RegisterWithCapabilities(_self, _identifier, _capabilities, sender=None):
    manager().agents.append(sender)


@dbus.service.method(AGENT_MANAGER_IFACE, in_signature='', out_signature='',
                     sender_keyword='sender')
def Unregister(_self, sender=None):
    if sender in manager().agents:
        manager().agents.remove(sender)


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetDialBehaviour(self, profile_id, behaviour):
    self.dial_behaviours[str(profile_id)] = str(behaviour)


def set_state(active_path, state, reason):
    active = dbusmock.get_object(active_path)
    active.Set(ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(state))
    active.EmitSignal(ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                      [dbus.UInt32(state), dbus.UInt32(reason)])


def deactivate(device, active_path, reason):
    set_state(active_path, DEACTIVATED, reason)
    manager().RemoveActiveConnection(device, active_path)


def ask_agent(profile_path, profile_id, flags, on_reply, on_error):
    nm = manager()
    if not nm.agents:
        on_error(None)
        return
    settings = dbus.Dictionary({'connection': dbus.Dictionary({'id': dbus.String(profile_id)},
                                                              signature='sv')},
                               signature='sa{sv}')
    nm.connection.call_async(nm.agents[-1], AGENT_PATH, AGENT_IFACE, 'GetSecrets', 'a{sa{sv}}osasu',
                             (settings, dbus.ObjectPath(profile_path), '802-1x', ['password'],
                              dbus.UInt32(flags)),
                             on_reply, on_error)


def act_out(behaviour, profile_path, profile_id, device, active_path):
    kind, _, expected = behaviour.partition(' ')
    if kind == 'connect':
        set_state(active_path, ACTIVATED, REASON_NONE)
    elif kind == 'vanish':
        set_state(active_path, DEACTIVATED, REASON_CONNECTION_REMOVED)
        profile = dbusmock.get_object(profile_path)
        profile.ConnectionDelete(profile)
    elif kind == 'secrets':
        def on_reply(secrets, asked_again=False):
            if str(secrets.get('802-1x', {}).get('password', '')) == expected:
                set_state(active_path, ACTIVATED, REASON_NONE)
            elif asked_again:
                deactivate(device, active_path, REASON_DEVICE_DISCONNECTED)
            else:
                ask_agent(profile_path, profile_id, ALLOW_INTERACTION | REQUEST_NEW,
                          lambda again: on_reply(again, True), on_refusal)

        def on_refusal(_error):
            deactivate(device, active_path, REASON_DEVICE_DISCONNECTED)

        ask_agent(profile_path, profile_id, ALLOW_INTERACTION, on_reply, on_refusal)
    return False  # a GLib source that runs once


@dbus.service.method(MANAGER_IFACE, in_signature='ooo', out_signature='o')
def ActivateConnection(self, profile_path, _device, _specific_object):
    try:
        profile = dbusmock.get_object(profile_path)
    except KeyError as missing:
        raise dbus.exceptions.DBusException(
            'No such profile', name='org.freedesktop.NetworkManager.UnknownConnection') from missing
    profile_id = str(profile.settings['connection']['id'])
    device = self.GetDevices()[0]
    active = self.Get(MANAGER_IFACE, 'ActiveConnections')
    number = 0
    while f'/org/freedesktop/NetworkManager/ActiveConnection/{number}' in active:
        number += 1
    active_path = self.AddActiveConnection([device], profile_path, '/', str(number), ACTIVATING)
    behaviour = self.dial_behaviours.get(profile_id, 'connect')
    GLib.timeout_add(STEP_MS, act_out, behaviour, profile_path, profile_id, device, active_path)
    return active_path
