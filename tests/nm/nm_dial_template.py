"""Dials for python-dbusmock's NetworkManager template, loaded onto its manager object
with AddTemplate: a secret-agent manager that keeps the agents registered, an
ActivateConnection, and an AddAndActivateConnection2 that adds a copy of a profile (volatile:
flagged so, and removed when it goes down), each starting in "activating" and then acting
out the behaviour set for the profile with SetDialBehaviour, as NetworkManager would:

  connect            comes up
  secrets USER:PASSWORD
                     takes the VPN password (vpn.secrets "password") the activated profile
                     keeps (its flags 0), else asks the agent for it; comes up when the
                     profile's user name is USER and the password PASSWORD, else asks the
                     agent again as for a refused one; an agent's refusal ends the
                     activation with the no-secrets reason
  other USER:PASSWORD
                     first asks the agent for another profile's secrets, then as secrets
  others-only        asks the agent only for another profile's secrets, which it must not
                     get, then ends for want of secrets
  vanish             the profile is deleted while it activates
  hang               stays activating
  slow-settings MS   (a profile's own) GetSettings answers after MS milliseconds
  unanswered-settings
                     (a profile's own) GetSettings is never answered, while the other
                     profiles' are
What the agent answered is kept for AgentAnswers: "secrets <setting>" for a reply, else
the D-Bus error's name.
"""

import time

import dbus
import dbusmock
from gi.repository import GLib

from dbusmock import MOCK_IFACE
from dbusmock.templates.networkmanager import (ACTIVE_CONNECTION_IFACE, CSETTINGS_IFACE,
                                               MANAGER_IFACE, MANAGER_OBJ, SETTINGS_OBJ)

AGENT_MANAGER_PATH = '/org/freedesktop/NetworkManager/AgentManager'
AGENT_MANAGER_IFACE = 'org.freedesktop.NetworkManager.AgentManager'
AGENT_PATH = '/org/freedesktop/NetworkManager/SecretAgent'
AGENT_IFACE = 'org.freedesktop.NetworkManager.SecretAgent'

ACTIVATING, ACTIVATED, DEACTIVATED = 1, 2, 4
REASON_NONE, REASON_USER_DISCONNECTED, REASON_NO_SECRETS = 1, 2, 9
REASON_CONNECTION_REMOVED = 11
VOLATILE = 0x4
ALLOW_INTERACTION, REQUEST_NEW = 0x1, 0x2
STEP_MS = 20


def load(mock, _parameters):
    mock.dial_behaviours = {}
    mock.agents = []
    mock.agent_answers = []
    mock.AddObject(AGENT_MANAGER_PATH, AGENT_MANAGER_IFACE, {}, [])
    base_deactivate = mock.deactivate_connection

    def deactivate_and_remove_volatile(self, active_path):
        profile_path = dbusmock.get_object(active_path).Get(ACTIVE_CONNECTION_IFACE, 'Connection')
        base_deactivate(self, active_path)
        remove_if_volatile(profile_path)

    mock.deactivate_connection = deactivate_and_remove_volatile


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
    kind, _, milliseconds = str(behaviour).partition(' ')
    for path in dbusmock.get_object(SETTINGS_OBJ).ListConnections():
        profile = dbusmock.get_object(path)
        if str(profile.settings['connection']['id']) != str(profile_id):
            continue
        if kind == 'slow-settings':
            slow_down_settings(profile, int(milliseconds))
        elif kind == 'unanswered-settings':
            profile.remove_from_connection()
            self.unanswered = UnansweredProfile(self.connection, path)


def slow_down_settings(profile, milliseconds):
    answer = profile.ConnectionGetSettings

    def slow(self):
        time.sleep(milliseconds / 1000)
        return answer(self)

    profile.ConnectionGetSettings = slow


class UnansweredProfile(dbus.service.Object):
    """A profile at its path whose GetSettings gets no answer, as from a NetworkManager
    that stops answering (or leaves) in the middle of an enumeration."""

    # dbusmock looks a method up among these first, then as dbus-python does.
    methods = {}
    interface = CSETTINGS_IFACE

    @dbus.service.method(CSETTINGS_IFACE, in_signature='', out_signature='a{sa{sv}}',
                         async_callbacks=('_reply', '_error'))
    def GetSettings(self, _reply, _error):
        pass


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def AgentAnswers(self):
    return self.agent_answers


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Agents(self):
    return self.agents


def remove_if_volatile(profile_path):
    try:
        profile = dbusmock.get_object(profile_path)
    except KeyError:
        return
    if getattr(profile, 'volatile', False):
        profile.ConnectionDelete(profile)


def set_state(active_path, state, reason):
    active = dbusmock.get_object(active_path)
    active.Set(ACTIVE_CONNECTION_IFACE, 'State', dbus.UInt32(state))
    active.EmitSignal(ACTIVE_CONNECTION_IFACE, 'StateChanged', 'uu',
                      [dbus.UInt32(state), dbus.UInt32(reason)])


def deactivate(device, active_path, reason):
    profile_path = dbusmock.get_object(active_path).Get(ACTIVE_CONNECTION_IFACE, 'Connection')
    set_state(active_path, DEACTIVATED, reason)
    manager().RemoveActiveConnection(device, active_path)
    remove_if_volatile(profile_path)


def ask_agent(profile_path, flags, on_reply, on_error):
    """Asks the last agent registered for a profile's VPN secrets, sending the profile's
    settings as NetworkManager does (its uuid among them)."""
    nm = manager()
    if not nm.agents:
        on_error(None)
        return
    profile = dbusmock.get_object(profile_path)
    settings = dbus.Dictionary(
        {'connection': dbus.Dictionary({'id': profile.settings['connection']['id'],
                                        'uuid': profile.settings['connection']['uuid'],
                                        'type': profile.settings['connection']['type']},
                                       signature='sv')},
        signature='sa{sv}')

    def recorded_reply(secrets):
        nm.agent_answers.append('secrets ' + ','.join(sorted(str(name) for name in secrets)))
        on_reply(secrets)

    def recorded_error(error):
        nm.agent_answers.append(error.get_dbus_name())
        on_error(error)

    nm.connection.call_async(nm.agents[-1], AGENT_PATH, AGENT_IFACE, 'GetSecrets', 'a{sa{sv}}osasu',
                             (settings, dbus.ObjectPath(profile_path), 'vpn', [],
                              dbus.UInt32(flags)),
                             recorded_reply, recorded_error)


def vpn_password(secrets):
    return str(secrets.get('vpn', {}).get('secrets', {}).get('password', ''))


def kept_password(profile_path):
    """The VPN password NetworkManager keeps for a profile itself (flags 0), if any."""
    settings = dbusmock.get_object(profile_path).settings
    if str(settings['vpn']['data'].get('password-flags', '0')) != '0':
        return ''
    return vpn_password(settings)


def another_profile(profile_path):
    for path in dbusmock.get_object(SETTINGS_OBJ).ListConnections():
        if path != profile_path:
            return path
    raise KeyError('a second profile is needed')


def act_out(behaviour, profile_path, device, active_path):
    kind, _, expected = behaviour.partition(' ')
    if kind in ('connect', 'slow-settings'):
        set_state(active_path, ACTIVATED, REASON_NONE)
    elif kind == 'vanish':
        set_state(active_path, DEACTIVATED, REASON_CONNECTION_REMOVED)
        profile = dbusmock.get_object(profile_path)
        profile.ConnectionDelete(profile)
    elif kind == 'others-only':
        def give_up(_answer):
            deactivate(device, active_path, REASON_NO_SECRETS)

        ask_agent(another_profile(profile_path), ALLOW_INTERACTION, give_up, give_up)
    elif kind in ('secrets', 'other'):
        user = dbusmock.get_object(profile_path).settings['vpn']['data']['username']

        def on_reply(secrets, asked_again=False):
            if f'{user}:{vpn_password(secrets)}' == expected:
                set_state(active_path, ACTIVATED, REASON_NONE)
            elif asked_again:
                deactivate(device, active_path, REASON_NO_SECRETS)
            else:
                ask_agent(profile_path, ALLOW_INTERACTION | REQUEST_NEW,
                          lambda again: on_reply(again, True), on_refusal)

        def on_refusal(_error):
            deactivate(device, active_path, REASON_NO_SECRETS)

        def ask_for_own(_answer=None):
            if kept_password(profile_path):
                on_reply(dbusmock.get_object(profile_path).settings)
            else:
                ask_agent(profile_path, ALLOW_INTERACTION, on_reply, on_refusal)

        if kind == 'other':
            ask_agent(another_profile(profile_path), ALLOW_INTERACTION, ask_for_own, ask_for_own)
        else:
            ask_for_own()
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
    GLib.timeout_add(STEP_MS, act_out, behaviour, profile_path, device, active_path)
    return active_path


@dbus.service.method(MANAGER_IFACE, in_signature='a{sa{sv}}ooa{sv}', out_signature='ooa{sv}')
def AddAndActivateConnection2(self, settings, device, specific_object, options):
    if str(options.get('persist', 'disk')) != 'volatile':
        raise dbus.exceptions.DBusException('only volatile copies here',
                                            name='org.freedesktop.NetworkManager.Failed')
    profile_path = self.SettingsAddConnection(settings)
    profile = dbusmock.get_object(profile_path)
    profile.volatile = True
    profile.AddProperty(CSETTINGS_IFACE, 'Flags', dbus.UInt32(VOLATILE))
    return (profile_path, self.ActivateConnection(profile_path, device, specific_object),
            dbus.Dictionary({}, signature='sv'))
