/*
 * Turns NetworkManager's states, reasons, D-Bus error names and profile settings into Remote
 * Access states, codes and texts with switches and lookup tables. An active connection's state
 * becomes a DialStep in StepOf and then a connection state in NotifiedState, so ConnectStatusOf
 * reports the same states as a dial's steps. For credentials, a ProfileSettings is filled with
 * Set, CredentialKeysOf picks where its user name and password sit, and UserNameOf and
 * SystemHoldsPassword read the same profile through those keys. The functions share no changing
 * state; input they do not recognise falls to a general answer or to nothing.
 */
#include "nmras/mapping.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "ras/library_records.h"

namespace nmras {
namespace {

// NMActiveConnectionStateReason values the mapping tells apart.
enum Reason : std::uint32_t {
  kReasonUserDisconnected = 2,
  kReasonServiceStopped = 4,
  kReasonConnectTimeout = 6,
  kReasonServiceStartTimeout = 7,
  kReasonNoSecrets = 9,
  kReasonLoginFailed = 10,
  kReasonConnectionRemoved = 11,
};

constexpr std::string_view kUnknownConnectionError =
    "org.freedesktop.NetworkManager.UnknownConnection";
// The bus's own answers when NetworkManager is not there or does not answer.
constexpr std::string_view kNotThereErrors[] = {
    "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
    "org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.Timeout",
    "org.freedesktop.DBus.Error.Disconnected"};

constexpr std::pair<std::uint32_t, std::string_view> kErrorTexts[] = {
    {kRasErrorInvalidHandle, "The handle is invalid."},
    {kRasErrorNotEnoughMemory, "Not enough memory is available to process this command."},
    {kRasErrorInvalidParameter, "The parameter is incorrect."},
    {ERROR_BUFFER_TOO_SMALL, "The buffer is too small."},
    {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, "The connection profile does not exist."},
    {ERROR_CANNOT_WRITE_PHONEBOOK,
     "The connection profile cannot be changed through this library."},
    {ERROR_INVALID_SIZE, "The size of a record is wrong."},
    {kErrorUserDisconnection, "The connection was ended on this computer."},
    {kErrorFromDevice, "NetworkManager could not bring the connection up."},
    {kErrorDisconnection, "NetworkManager went away or stopped answering."},
    {kErrorNoAnswer, "The connection timed out."},
    {ERROR_AUTHENTICATION_FAILURE,
     "The user name or password was refused, or a secret the connection needs is missing."},
};

}  // namespace

RASCONNSTATE NotifiedState(DialStep step) {
  switch (step) {
    case DialStep::kStarting:
      return RASCS_OpenPort;
    case DialStep::kActivating:
      return RASCS_ConnectDevice;
    case DialStep::kAuthenticating:
      return RASCS_Authenticate;
    case DialStep::kActivated:
      break;
  }
  return RASCS_Connected;
}

std::optional<DialStep> StepOf(ActiveState state) {
  switch (state) {
    // An unknown state counts as still activating, so ConnectStatusOf(kUnknown) gives
    // RASCS_ConnectDevice, not RASCS_Disconnected.
    case ActiveState::kUnknown:
    case ActiveState::kActivating:
      return DialStep::kActivating;
    case ActiveState::kActivated:
      return DialStep::kActivated;
    case ActiveState::kDeactivating:
    case ActiveState::kDeactivated:
      break;
  }
  return {};
}

std::uint32_t DialErrorFor(std::uint32_t reason, bool secretsRefused) {
  // Comes before the reason: with secretsRefused set, even reason 11, a removed connection, gives
  // ERROR_AUTHENTICATION_FAILURE.
  if (secretsRefused) return ERROR_AUTHENTICATION_FAILURE;
  switch (reason) {
    case kReasonNoSecrets:
    case kReasonLoginFailed:
      return ERROR_AUTHENTICATION_FAILURE;
    case kReasonConnectionRemoved:
      return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    case kReasonUserDisconnected:
      return kErrorUserDisconnection;
    case kReasonServiceStopped:
      return kErrorDisconnection;
    case kReasonConnectTimeout:
    case kReasonServiceStartTimeout:
      return kErrorNoAnswer;
    // Reasons without a case of their own, such as 0, end as kErrorFromDevice (651).
    default:
      return kErrorFromDevice;
  }
}

std::uint32_t ActivationErrorFor(std::string_view errorName) {
  if (errorName == kUnknownConnectionError) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  if (std::find(std::begin(kNotThereErrors), std::end(kNotThereErrors), errorName) !=
      std::end(kNotThereErrors)) {
    return kErrorDisconnection;
  }
  return kErrorFromDevice;
}

RASCONNSTATE ConnectStatusOf(ActiveState state) {
  std::optional<DialStep> step = StepOf(state);
  // StepOf gives nothing for kDeactivating, so a connection still going down already reads as
  // disconnected.
  return step ? NotifiedState(*step) : RASCS_Disconnected;
}

void ProfileSettings::Set(std::string_view setting, std::string_view key, std::string_view text) {
  texts_[{std::string(setting), std::string(key)}] = text;
}

bool ProfileSettings::Has(std::string_view setting) const {
  // The first key of the setting, if it has any, sorts right after (setting, "").
  auto first = texts_.lower_bound(std::pair<std::string, std::string>(setting, ""));
  // In a profile without "vpn" keys the search may land on a later setting such as "wireguard", or
  // at the end, so the name is compared too.
  return first != texts_.end() && first->first.first == setting;
}

std::string_view ProfileSettings::Text(std::string_view setting, std::string_view key) const {
  auto found = texts_.find(std::pair<std::string, std::string>(setting, key));
  // The view points into the map's own string: it is good only while this object lives and Set
  // does not replace that text.
  return found == texts_.end() ? std::string_view() : std::string_view(found->second);
}

bool IsRemoteAccessType(std::string_view connectionType, std::string_view bluetoothType) {
  // A Bluetooth profile is dial-up networking ("dun") or a personal area network
  // ("panu", "nap"), which is a LAN.
  if (connectionType == "bluetooth") return bluetoothType == "dun";
  return std::find(std::begin(kRemoteAccessTypes), std::end(kRemoteAccessTypes), connectionType) !=
         std::end(kRemoteAccessTypes);
}

bool IsRemoteAccess(const ProfileSettings& profile) {
  return IsRemoteAccessType(profile.Text("connection", "type"), profile.Text("bluetooth", "type"));
}

std::string SettingKey::Flattened() const {
  return map.empty() ? std::string(key) : std::string(map) + '.' + std::string(key);
}

std::optional<CredentialKeys> CredentialKeysOf(const ProfileSettings& profile) {
  if (profile.Has("vpn")) {
    // NetworkManager's own user name, and no password, unless the plugin's keys say more.
    CredentialKeys keys{"vpn", {"", "user-name"}, {}};
    const std::string_view service = profile.Text("vpn", "service-type");
    for (const VpnPluginKeys& plugin : kVpnPlugins) {
      // A service type outside the table matches no row and keeps the defaults above; openconnect
      // matches but has empty keys, with the same result.
      if (plugin.serviceType != service) continue;
      if (!plugin.userNameKey.empty()) keys.userName = {"data", plugin.userNameKey};
      if (!plugin.passwordKey.empty()) keys.password = {"secrets", plugin.passwordKey};
    }
    return keys;
  }
  for (const CredentialKeys& keys : kCredentialTable) {
    if (profile.Has(keys.setting)) return keys;
  }
  return {};
}

std::string UserNameOf(const ProfileSettings& profile, const CredentialKeys& keys) {
  std::string_view userName = profile.Text(keys.setting, keys.userName.Flattened());
  // Covers a plugin whose own key is known but unset: with openvpn, an empty data.username gives
  // way to vpn.user-name.
  if (userName.empty() && keys.setting == "vpn") userName = profile.Text("vpn", "user-name");
  return std::string(userName);
}

bool SystemHoldsPassword(const ProfileSettings& profile, const CredentialKeys& keys) {
  // NMSettingSecretFlags: agent-owned (1) and not saved (2) leave it to secret agents.
  constexpr unsigned kNotWithSystem = 0x1 | 0x2;
  // Without this check a profile type with no password key would look up "-flags", and finding no
  // text there would count as held by the system.
  if (!keys.password.Present()) return false;
  const std::string_view text = profile.Text(keys.setting, PasswordFlagsKey(keys));
  unsigned flags = 0;
  // Text that is empty or no number leaves flags at 0, which counts as held by the system. "1"
  // gives 1 & 3 = 1, so false; "4" gives 4 & 3 = 0, so true.
  std::from_chars(text.data(), text.data() + text.size(), flags);
  return (flags & kNotWithSystem) == 0;
}

std::string PasswordFlagsKey(const CredentialKeys& keys) {
  // For vpnc, {"secrets", "Xauth password"} gives "data.Xauth password-flags"; for pppoe, {"",
  // "password"} gives "password-flags".
  const std::string flags = std::string(keys.password.key) + "-flags";
  return keys.password.map.empty() ? flags : "data." + flags;
}

std::string DeviceTypeOf(std::string_view connectionType) {
  return std::string(connectionType.substr(0, RAS_MaxDeviceType));
}

std::string ErrorText(std::uint32_t code) {
  for (const auto& [known, text] : kErrorTexts) {
    if (known == code) return std::string(text);
  }
  // A code outside the table still gets a text: 700 gives "Remote Access error 700."
  return "Remote Access error " + std::to_string(code) + '.';
}

}  // namespace nmras
