"""A desktop-shaped world for the NetworkManager library's tests and benchmark, run inside
network, mount and process namespaces of its own (run_real_nm.sh, bench/nm_bench.sh):
a private system bus at the standard path, Debian's NetworkManager with its OpenVPN
plugin and the keyfile plugin over a temporary folder, a wired LAN that stays up, a
real OpenVPN server on 127.0.0.1 that checks user names and passwords, a second one that
also requires a client certificate (whose key is encrypted with a passphrase), and an
802.1X authenticator (hostapd) on a veth pair.

As a program: nm_world.py WORK_DIR [--extra-profiles N] -- COMMAND...: brings the world
up, runs COMMAND in it (with NM_WORLD_DIR naming the work folder) and takes it down."""

import os
import subprocess
import sys
import time

STARTUP_TIMEOUT = 20
# The OpenVPN plugin's helper reaches the bus only at this path, whatever
# DBUS_SYSTEM_BUS_ADDRESS says.
BUS_SOCKET = '/run/dbus/system_bus_socket'
BUS_ADDRESS = 'unix:path=' + BUS_SOCKET

# The LAN: a bridge with an address and a gateway, so there is a default route (a VPN is
# activated only over such a base connection).
LAN, LAN_LINK = 'Wired LAN', 'rzlan0'
LAN_ADDRESS, LAN_GATEWAY = '192.168.77.2/24', '192.168.77.1'

# The OpenVPN server and who it lets in. Passwords are kept in the work folder only.
VPN_SERVER_LINK, VPN_PORT = 'rzvpnsrv', 1194
# The server that requires client certificates, and a port nobody listens on.
CERT_SERVER_LINK, CERT_VPN_PORT, CLOSED_VPN_PORT = 'rzvpnsrv2', 1195, 1196
CLIENT_KEY_PASSPHRASE = 'k3y phr4se'
VPN_USERS = {'bob': 'b0b pa55', 'alice': 'Alice: s3cret', 'carol': 'c4rol pa55',
             'Jürgen': 'j0rgen pa55'}
# The server takes this long to check these users: a dial that stays in progress a while.
SLOW_USERS, SLOW_CHECK_SECONDS = ('carol',), 3
STORED_VPN, ASKED_VPN, CYRILLIC_VPN = 'Office VPN', 'Ask VPN', 'Офис VPN'
VPN_USER = 'bob'

# A veth pair for wired 802.1X: hostapd authenticates on one end, the supplicant
# NetworkManager drives on the other.
SUPPLICANT_LINK, AUTHENTICATOR_LINK = 'rzveth0', 'rzveth1'
EAP_USER, EAP_PASSWORD = 'bob', 'pa55 word'

BUS_CONFIG = f'''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>{BUS_ADDRESS}</listen>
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

# The server's own tun and hostapd's end are not NetworkManager's. With no polkit in the
# namespaces, root alone may change the network: an unprivileged user's requests are
# refused, as a desktop's rules refuse them to a user they do not allow.
NM_CONFIG = '''[main]
plugins=keyfile
no-auto-default=*
auth-polkit=root-only
dns=none
rc-manager=unmanaged
hostname-mode=none
[keyfile]
path={profiles}
unmanaged-devices=interface-name:{authenticator};interface-name:{server}*
[logging]
level=DEBUG
'''

# Accepts the users of the file beside it (user name, tab, password per line) and notes
# every attempt's user name and outcome, never the password; a check that starts is noted
# at once in vpn_checks, and the slow users' checks take a while.
VERIFY_SCRIPT = f'''#!/usr/bin/python3
import os, sys, time
here = os.path.dirname(os.path.abspath(sys.argv[0]))
with open(sys.argv[1], encoding='utf-8') as given:
    user, password = given.read().split('\\n')[:2]
with open(os.path.join(here, 'vpn_checks'), 'a', encoding='utf-8') as checks:
    checks.write(user + '\\n')
if user in {SLOW_USERS!r}:
    time.sleep({SLOW_CHECK_SECONDS})
with open(os.path.join(here, 'vpn_users'), encoding='utf-8') as users:
    known = dict(entry.split('\\t', 1) for entry in users.read().splitlines())
accepted = known.get(user) == password
with open(os.path.join(here, 'vpn_logins'), 'a', encoding='utf-8') as log:
    log.write(f'{{user}}\\t{{"accepted" if accepted else "refused"}}\\n')
sys.exit(0 if accepted else 1)
'''


def wait_until(condition, what, timeout=STARTUP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.05)


def nmcli(*args, check=True, env=None):
    completed = subprocess.run(['nmcli', *args], check=False, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=STARTUP_TIMEOUT * 3, env=env)
    if check and completed.returncode != 0:
        raise RuntimeError(f'nmcli {" ".join(args)}: {completed.stdout.decode()}')
    return completed.stdout.decode()


def nm_running():
    completed = subprocess.run(['nmcli', '-t', '-f', 'RUNNING', 'general'], check=False,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b'running' in completed.stdout


def profiles(*options):
    """(name, uuid, type) of the profiles nmcli shows with the options, but the loopback's."""
    output = nmcli('-t', '-f', 'NAME,UUID,TYPE', 'connection', 'show', *options)
    fields = [entry.replace('\\:', '\0').split(':') for entry in output.splitlines()]
    return [(name.replace('\0', ':'), uuid, kind) for name, uuid, kind in fields
            if kind != 'loopback']


def active_ids():
    """The names of the active profiles, the loopback's left out, sorted."""
    return sorted(name for name, _, _ in profiles('--active'))


def vpn_data(user, ca, password_flags, port=VPN_PORT):
    return (f'remote=127.0.0.1, port={port}, proto-tcp=no, dev-type=tun, '
            f'connection-type=password, username={user}, ca={ca}, '
            f'password-flags={password_flags}')


class World:
    """The world in the work folder; start() once, stop() at the end."""

    def __init__(self, work):
        self.work = work
        self.started = []
        self.nm_log = os.path.join(work, 'NetworkManager.log')
        self.vpn_log = os.path.join(work, 'openvpn_server.log')
        self.logins = os.path.join(work, 'vpn', 'vpn_logins')
        self.ca = os.path.join(work, 'vpn', 'ca.crt')
        self.client_cert = os.path.join(work, 'vpn', 'client.crt')
        self.client_key = os.path.join(work, 'vpn', 'client.key')
        self.profile_folder = os.path.join(work, 'profiles')

    def path(self, *names):
        return os.path.join(self.work, *names)

    def spawn(self, command, **kwargs):
        process = subprocess.Popen(command, **kwargs)
        self.started.append(process)
        return process

    def start(self):
        self.private_folders()
        self.start_bus()
        self.start_authenticator()
        self.start_vpn_server()
        self.start_network_manager()
        self.bring_lan_up()
        self.add_vpn_profiles()

    def stop(self):
        for process in reversed(self.started):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.started = []

    def private_folders(self):
        # NetworkManager's own run and state folders, over the host's: it writes there.
        # OpenVPN chroots where it can: over a tmpfs the plugin does not chroot, and its
        # helper reaches the bus.
        for folder in ('/run', '/var/lib/NetworkManager', '/var/lib/openvpn/chroot'):
            os.makedirs(folder, exist_ok=True)
            subprocess.run(['mount', '-t', 'tmpfs', 'tmpfs', folder], check=True)
        # The namespace's own links in /sys, read-only: NetworkManager then takes links as
        # they come instead of waiting for udev, which does not run here.
        subprocess.run(['mount', '-t', 'sysfs', '-o', 'ro', 'sysfs', '/sys'], check=True)
        subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
        for folder in ('profiles', 'conf.d', 'vpn'):
            os.makedirs(self.path(folder))

    def write(self, name, text, mode=0o644):
        with open(self.path(name), 'w', encoding='utf-8') as file:
            file.write(text)
        os.chmod(self.path(name), mode)

    def start_bus(self):
        os.makedirs(os.path.dirname(BUS_SOCKET))
        self.write('bus.conf', BUS_CONFIG)
        self.spawn(['dbus-daemon', '--config-file=' + self.path('bus.conf'), '--nofork',
                    '--nopidfile'], stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(BUS_SOCKET), 'the private bus')
        os.environ['DBUS_SYSTEM_BUS_ADDRESS'] = BUS_ADDRESS

    def start_authenticator(self):
        subprocess.run(['ip', 'link', 'add', SUPPLICANT_LINK, 'type', 'veth', 'peer', 'name',
                        AUTHENTICATOR_LINK], check=True)
        subprocess.run(['ip', 'link', 'set', AUTHENTICATOR_LINK, 'up'], check=True)
        self.write('eap_users', f'"{EAP_USER}" MD5 "{EAP_PASSWORD}"\n', 0o600)
        self.write('hostapd.conf', f'interface={AUTHENTICATOR_LINK}\ndriver=wired\n'
                   f'ieee8021x=1\neap_server=1\neap_user_file={self.path("eap_users")}\n')
        self.spawn(['hostapd', self.path('hostapd.conf')], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        # The supplicant on the private bus, where NetworkManager looks for it.
        self.spawn(['wpa_supplicant', '-u'], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)

    def start_vpn_server(self):
        vpn = self.path('vpn')
        ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']
        openssl = lambda *args: subprocess.run(['openssl', *args], cwd=vpn, check=True,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
        openssl('req', '-x509', *ec, '-keyout', 'ca.key', '-out', 'ca.crt', '-days', '2',
                '-subj', '/CN=raviriz test CA')
        openssl('req', *ec, '-keyout', 'server.key', '-out', 'server.csr',
                '-subj', '/CN=raviriz test VPN')
        openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.crt', '-CAkey', 'ca.key',
                '-CAcreateserial', '-out', 'server.crt', '-days', '2')
        self.write('vpn/vpn_users', ''.join(f'{user}\t{password}\n'
                                            for user, password in VPN_USERS.items()), 0o600)
        self.write('vpn/verify', VERIFY_SCRIPT, 0o755)
        # The client's key is encrypted with a passphrase, as a certificate VPN's often is.
        openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
                '-passout', 'pass:' + CLIENT_KEY_PASSPHRASE, '-keyout', 'client.key',
                '-out', 'client.csr', '-subj', '/CN=raviriz test client')
        openssl('x509', '-req', '-in', 'client.csr', '-CA', 'ca.crt', '-CAkey', 'ca.key',
                '-CAcreateserial', '-out', 'client.crt', '-days', '2')
        logs = (self.vpn_log, self.path('openvpn_cert_server.log'))
        for link, port, network, client_cert, log in (
                (VPN_SERVER_LINK, VPN_PORT, '10.77.0.0', 'none', logs[0]),
                (CERT_SERVER_LINK, CERT_VPN_PORT, '10.78.0.0', 'require', logs[1])):
            self.write(f'vpn/{link}.conf', f'''dev {link}
dev-type tun
proto udp
local 127.0.0.1
port {port}
topology subnet
server {network} 255.255.255.0
ca {vpn}/ca.crt
cert {vpn}/server.crt
key {vpn}/server.key
dh none
verify-client-cert {client_cert}
username-as-common-name
script-security 2
auth-user-pass-verify {vpn}/verify via-file
tmp-dir {vpn}
duplicate-cn
verb 3
''')
            with open(log, 'wb') as written:
                self.spawn(['openvpn', '--config', self.path('vpn', f'{link}.conf')], cwd=vpn,
                           stdout=written, stderr=subprocess.STDOUT)
        for log in logs:
            wait_until(lambda: 'Initialization Sequence Completed' in self.server_log(log),
                       'the OpenVPN servers')

    def server_log(self, log=None):
        with open(log or self.vpn_log, encoding='utf-8', errors='replace') as written:
            return written.read()

    def start_network_manager(self):
        self.write('NetworkManager.conf', NM_CONFIG.format(
            profiles=self.profile_folder, authenticator=AUTHENTICATOR_LINK,
            server=VPN_SERVER_LINK))
        confd = self.path('conf.d')
        with open(self.nm_log, 'wb') as log:
            self.spawn(['NetworkManager', '--debug',
                        '--config=' + self.path('NetworkManager.conf'),
                        '--config-dir=' + confd, '--system-config-dir=' + confd,
                        '--intern-config=' + self.path('intern.conf'),
                        '--state-file=' + self.path('NetworkManager.state'),
                        '--pid-file=' + self.path('NetworkManager.pid')],
                       stdout=log, stderr=subprocess.STDOUT)
        wait_until(nm_running, 'NetworkManager')

    def bring_lan_up(self):
        nmcli('connection', 'add', 'type', 'bridge', 'ifname', LAN_LINK, 'con-name', LAN,
              'connection.autoconnect', 'no', 'ipv4.method', 'manual',
              'ipv4.addresses', LAN_ADDRESS, 'ipv4.gateway', LAN_GATEWAY,
              'ipv6.method', 'disabled')
        nmcli('connection', 'up', LAN)
        # A bridge without ports takes a moment before a VPN finds it as its base.
        wait_until(self.has_default_route, 'the LAN default route')
        time.sleep(2)

    def ensure_lan_up(self):
        """Brings the LAN back when something took it down (a row that failed), so the
        rows after it still find the world as it should be."""
        if nmcli('-g', 'GENERAL.STATE', 'connection', 'show', LAN).strip() != 'activated':
            nmcli('connection', 'up', LAN)
            wait_until(self.has_default_route, 'the LAN default route')
            time.sleep(2)

    @staticmethod
    def has_default_route():
        return LAN_LINK in subprocess.run(['ip', 'route', 'show', 'default'], check=True,
                                          stdout=subprocess.PIPE).stdout.decode()

    def add_vpn(self, name, user, password_flags, password=None):
        secrets = ['vpn.secrets', f'password={password}'] if password is not None else []
        nmcli('connection', 'add', 'type', 'vpn', 'con-name', name, 'vpn-type', 'openvpn',
              'connection.autoconnect', 'no', 'ipv6.method', 'disabled',
              'vpn.data', vpn_data(user, self.ca, password_flags), *secrets)

    def add_cert_vpn(self, name, user):
        """A VPN whose server also requires the client's certificate: the key's passphrase
        is stored by NetworkManager, the password asked for."""
        nmcli('connection', 'add', 'type', 'vpn', 'con-name', name, 'vpn-type', 'openvpn',
              'connection.autoconnect', 'no', 'ipv6.method', 'disabled',
              'vpn.data', f'remote=127.0.0.1, port={CERT_VPN_PORT}, proto-tcp=no, '
              f'dev-type=tun, connection-type=password-tls, username={user}, ca={self.ca}, '
              f'cert={self.client_cert}, key={self.client_key}, cert-pass-flags=0, '
              'password-flags=2',
              'vpn.secrets', f'cert-pass={CLIENT_KEY_PASSPHRASE}')

    def add_unreachable_vpn(self, name, timeout):
        """A VPN whose server is not there: NetworkManager gives up after the timeout."""
        nmcli('connection', 'add', 'type', 'vpn', 'con-name', name, 'vpn-type', 'openvpn',
              'connection.autoconnect', 'no', 'ipv6.method', 'disabled', 'vpn.timeout',
              str(timeout), 'vpn.data', vpn_data(VPN_USER, self.ca, 0, CLOSED_VPN_PORT),
              'vpn.secrets', f'password={VPN_USERS[VPN_USER]}')

    def add_vpn_profiles(self):
        self.add_vpn(STORED_VPN, VPN_USER, 0, VPN_USERS[VPN_USER])
        self.add_vpn(ASKED_VPN, VPN_USER, 2)
        self.add_vpn(CYRILLIC_VPN, VPN_USER, 0, VPN_USERS[VPN_USER])

    def checks_started(self):
        """The user names whose check the server has started, in order."""
        checks = os.path.join(self.work, 'vpn', 'vpn_checks')
        if not os.path.exists(checks):
            return []
        with open(checks, encoding='utf-8') as started:
            return started.read().splitlines()

    def logins_seen(self):
        """(user, outcome) of every attempt the server has checked."""
        if not os.path.exists(self.logins):
            return []
        with open(self.logins, encoding='utf-8') as log:
            return [tuple(entry.split('\t')) for entry in log.read().splitlines()]


def main():
    args = sys.argv[1:]
    split = args.index('--')
    options, command = args[:split], args[split + 1:]
    world = World(options[0])
    extra = 0
    if '--extra-profiles' in options:
        extra = int(options[options.index('--extra-profiles') + 1])
    try:
        world.start()
        for number in range(extra):
            world.add_vpn(f'Branch VPN {number + 1:02}', VPN_USER, 0, VPN_USERS[VPN_USER])
        env = dict(os.environ, NM_WORLD_DIR=world.work)
        return subprocess.run(command, env=env, check=False).returncode
    finally:
        world.stop()


if __name__ == '__main__':
    sys.exit(main())
