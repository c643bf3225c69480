#include "nmras/bus.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <variant>

namespace nmras {
namespace {

constexpr char kManagerPath[] = "/org/freedesktop/NetworkManager";
constexpr char kSettingsPath[] = "/org/freedesktop/NetworkManager/Settings";
constexpr char kSettingsInterface[] = "org.freedesktop.NetworkManager.Settings";
constexpr char kProfileInterface[] = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr char kDeviceInterface[] = "org.freedesktop.NetworkManager.Device";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
constexpr char kBusName[] = "org.freedesktop.DBus";
constexpr char kNoReplyError[] = "org.freedesktop.DBus.Error.NoReply";
constexpr char kDisconnectedError[] = "org.freedesktop.DBus.Error.Disconnected";
// Where the system bus listens when DBUS_SYSTEM_BUS_ADDRESS does not say.
constexpr char kSystemBusAddress[] = "unix:path=/run/dbus/system_bus_socket";
// NMSettingsConnectionFlags: a profile that lives only while it is up.
constexpr std::uint32_t kVolatileProfile = 0x4;
// NMSettingSecretFlags: not saved, asked of a secret agent at each activation.
constexpr std::uint32_t kSecretNotSaved = 0x2;

// NetworkManager did not answer in time, or the bus went away: the rest of an
// enumeration would only wait as long again.
bool NoAnswer(const CallResult& result) {
  return result.errorName == kNoReplyError || result.errorName == kDisconnectedError ||
         result.errorName == "org.freedesktop.DBus.Error.Timeout";
}

bool AnyUnanswered(const std::vector<CallResult>& results) {
  for (const CallResult& result : results) {
    if (NoAnswer(result)) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> ReadPaths(sd_bus_message* message) {
  if (sd_bus_message_enter_container(message, 'a', "o") <= 0) return {};
  std::vector<std::string> paths;
  const char* path = nullptr;
  int read;
  while ((read = sd_bus_message_read(message, "o", &path)) > 0) paths.emplace_back(path);
  if (read < 0 || sd_bus_message_exit_container(message) < 0) return {};
  return paths;
}

// Enters a variant of the given signature; false when it holds something else.
bool EnterVariant(sd_bus_message* message, const char* signature) {
  return sd_bus_message_enter_container(message, 'v', signature) > 0;
}

bool ReadStringMap(
    sd_bus_message* message, std::string_view setting, std::string_view key,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& visit) {
  if (sd_bus_message_enter_container(message, 'a', "{ss}") <= 0) return false;
  int entered;
  while ((entered = sd_bus_message_enter_container(message, 'e', "ss")) > 0) {
    const char* entry = nullptr;
    const char* text = nullptr;
    if (sd_bus_message_read(message, "ss", &entry, &text) < 0) return false;
    visit(setting, std::string(key) + '.' + entry, text);
    if (sd_bus_message_exit_container(message) < 0) return false;
  }
  return entered == 0 && sd_bus_message_exit_container(message) >= 0;
}

// One {sv} entry of a setting, at the message's read position.
bool ReadSettingValue(
    sd_bus_message* message, std::string_view setting,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& visit) {
  const char* key = nullptr;
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_read(message, "s", &key) < 0 ||
      sd_bus_message_peek_type(message, &type, &contents) <= 0 || type != 'v') {
    return false;
  }
  std::string_view signature = contents ? contents : "";
  if (signature == "s") {
    const char* text = nullptr;
    if (!EnterVariant(message, "s") || sd_bus_message_read(message, "s", &text) < 0) return false;
    visit(setting, key, text);
  } else if (signature == "u") {
    std::uint32_t number = 0;
    if (!EnterVariant(message, "u") || sd_bus_message_read(message, "u", &number) < 0) return false;
    visit(setting, key, std::to_string(number));
  } else if (signature == "a{ss}") {
    if (!EnterVariant(message, "a{ss}") || !ReadStringMap(message, setting, key, visit)) {
      return false;
    }
  } else {
    return sd_bus_message_skip(message, "v") >= 0;
  }
  return sd_bus_message_exit_container(message) >= 0;
}

// A profile's settings; false when the reply holds no settings map.
bool ReadProfileSettings(sd_bus_message* reply, ProfileSettings& profile) {
  return ReadSettings(reply, [&](std::string_view setting, std::string_view key,
                                 std::string_view text) { profile.Set(setting, key, text); });
}

// A value a copied profile holds instead of its own: a setting's key, or an entry of one
// of its string maps ("map.entry"; a string map's entries are texts).
struct SettingOverride {
  std::string_view setting;
  std::string key;
  std::variant<std::string, std::uint32_t> value;
  bool InMap() const { return key.find('.') != std::string::npos; }
  std::string_view Map() const { return std::string_view(key).substr(0, key.find('.')); }
  std::string_view Entry() const { return std::string_view(key).substr(key.find('.') + 1); }
};

int AppendValue(sd_bus_message* target, const SettingOverride& value) {
  if (const auto* text = std::get_if<std::string>(&value.value)) {
    return sd_bus_message_append(target, "{sv}", value.key.c_str(), "s", text->c_str());
  }
  return sd_bus_message_append(target, "{sv}", value.key.c_str(), "u",
                               std::get<std::uint32_t>(value.value));
}

// Copies the settings map at `source`'s read position into `target`, each override in
// place of the value it names and added where the profile has none.
class SettingsCopy {
 public:
  SettingsCopy(sd_bus_message* target, sd_bus_message* source,
               const std::vector<SettingOverride>& overrides)
      : target_(target), source_(source), overrides_(overrides), written_(overrides.size()) {}

  int Run() {
    int r;
    if ((r = sd_bus_message_enter_container(source_, 'a', "{sa{sv}}")) <= 0) return Failed(r);
    if ((r = sd_bus_message_open_container(target_, 'a', "{sa{sv}}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(source_, 'e', "sa{sv}")) > 0) {
      const char* setting = nullptr;
      if ((r = sd_bus_message_read(source_, "s", &setting)) < 0 || (r = CopySetting(setting)) < 0 ||
          (r = sd_bus_message_exit_container(source_)) < 0) {
        return r;
      }
    }
    if (r < 0 || (r = sd_bus_message_exit_container(source_)) < 0) return r;
    return sd_bus_message_close_container(target_);
  }

 private:
  static int Failed(int r) { return r < 0 ? r : -EBADMSG; }

  int CopySetting(std::string_view setting) {
    int r;
    if ((r = sd_bus_message_open_container(target_, 'e', "sa{sv}")) < 0 ||
        (r = sd_bus_message_append(target_, "s", std::string(setting).c_str())) < 0 ||
        (r = sd_bus_message_enter_container(source_, 'a', "{sv}")) <= 0 ||
        (r = sd_bus_message_open_container(target_, 'a', "{sv}")) < 0) {
      return Failed(r);
    }
    while ((r = sd_bus_message_enter_container(source_, 'e', "sv")) > 0) {
      if ((r = CopyValue(setting)) < 0 || (r = sd_bus_message_exit_container(source_)) < 0) {
        return r;
      }
    }
    if (r < 0 || (r = sd_bus_message_exit_container(source_)) < 0 ||
        (r = AppendUnwritten(setting)) < 0 || (r = sd_bus_message_close_container(target_)) < 0) {
      return r;
    }
    return sd_bus_message_close_container(target_);
  }

  int CopyValue(std::string_view setting) {
    const char* key = nullptr;
    char type = 0;
    const char* contents = nullptr;
    int r;
    if ((r = sd_bus_message_read(source_, "s", &key)) < 0 ||
        (r = sd_bus_message_peek_type(source_, &type, &contents)) <= 0) {
      return Failed(r);
    }
    if (contents && std::string_view(contents) == "a{ss}" && HasMapOverride(setting, key)) {
      return CopyMap(setting, key);
    }
    for (std::size_t i = 0; i < overrides_.size(); ++i) {
      if (overrides_[i].setting == setting && overrides_[i].key == key) {
        written_[i] = true;
        if ((r = sd_bus_message_skip(source_, "v")) < 0) return r;
        return AppendValue(target_, overrides_[i]);
      }
    }
    if ((r = sd_bus_message_open_container(target_, 'e', "sv")) < 0 ||
        (r = sd_bus_message_append(target_, "s", key)) < 0 ||
        (r = sd_bus_message_copy(target_, source_, false)) < 0) {
      return r;
    }
    return sd_bus_message_close_container(target_);
  }

  bool HasMapOverride(std::string_view setting, std::string_view map) const {
    for (const SettingOverride& value : overrides_) {
      if (value.setting == setting && value.InMap() && value.Map() == map) return true;
    }
    return false;
  }

  // A string map whose entries are overridden, written anew.
  int CopyMap(std::string_view setting, std::string_view map) {
    std::vector<std::pair<std::string, std::string>> entries;
    int r;
    if ((r = sd_bus_message_enter_container(source_, 'v', "a{ss}")) <= 0 ||
        (r = sd_bus_message_enter_container(source_, 'a', "{ss}")) <= 0) {
      return Failed(r);
    }
    const char* entry = nullptr;
    const char* text = nullptr;
    while ((r = sd_bus_message_read(source_, "{ss}", &entry, &text)) > 0) {
      entries.emplace_back(entry, text);
    }
    if (r < 0 || (r = sd_bus_message_exit_container(source_)) < 0 ||
        (r = sd_bus_message_exit_container(source_)) < 0) {
      return r;
    }
    for (std::size_t i = 0; i < overrides_.size(); ++i) {
      const SettingOverride& value = overrides_[i];
      if (value.setting != setting || !value.InMap() || value.Map() != map) continue;
      written_[i] = true;
      std::pair<std::string, std::string> replaced(value.Entry(),
                                                   std::get<std::string>(value.value));
      bool found = false;
      for (auto& existing : entries) {
        if (existing.first == replaced.first) {
          existing.second = replaced.second;
          found = true;
        }
      }
      if (!found) entries.push_back(std::move(replaced));
    }
    return AppendMap(map, entries);
  }

  int AppendMap(std::string_view map,
                const std::vector<std::pair<std::string, std::string>>& entries) {
    int r;
    if ((r = sd_bus_message_open_container(target_, 'e', "sv")) < 0 ||
        (r = sd_bus_message_append(target_, "s", std::string(map).c_str())) < 0 ||
        (r = sd_bus_message_open_container(target_, 'v', "a{ss}")) < 0 ||
        (r = sd_bus_message_open_container(target_, 'a', "{ss}")) < 0) {
      return r;
    }
    for (const auto& [entry, text] : entries) {
      if ((r = sd_bus_message_append(target_, "{ss}", entry.c_str(), text.c_str())) < 0) return r;
    }
    if ((r = sd_bus_message_close_container(target_)) < 0 ||
        (r = sd_bus_message_close_container(target_)) < 0) {
      return r;
    }
    return sd_bus_message_close_container(target_);
  }

  // The overrides of a setting whose values the profile did not have.
  int AppendUnwritten(std::string_view setting) {
    int r;
    for (std::size_t i = 0; i < overrides_.size(); ++i) {
      const SettingOverride& value = overrides_[i];
      if (written_[i] || value.setting != setting) continue;
      if (value.InMap()) {
        if ((r = CopyMissingMap(setting, value.Map())) < 0) return r;
      } else {
        written_[i] = true;
        if ((r = AppendValue(target_, value)) < 0) return r;
      }
    }
    return 0;
  }

  int CopyMissingMap(std::string_view setting, std::string_view map) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < overrides_.size(); ++i) {
      const SettingOverride& value = overrides_[i];
      if (value.setting != setting || !value.InMap() || value.Map() != map) continue;
      written_[i] = true;
      entries.emplace_back(value.Entry(), std::get<std::string>(value.value));
    }
    return AppendMap(map, entries);
  }

  sd_bus_message* target_;
  sd_bus_message* source_;
  const std::vector<SettingOverride>& overrides_;
  std::vector<bool> written_;
};

// The values by which a dial's copy differs from its profile: its own uuid, the dialled
// user name, and a password that is not saved, so NetworkManager asks the dial for it.
std::vector<SettingOverride> CopyOverrides(const Profile& profile, const ActivationCopy& copy) {
  std::vector<SettingOverride> overrides{{"connection", "uuid", copy.uuid}};
  const CredentialKeys& keys = *profile.credentials;
  overrides.push_back({keys.setting, keys.userName.Flattened(), copy.userName});
  if (keys.password.Present()) {
    SettingOverride flags{keys.setting, PasswordFlagsKey(keys), kSecretNotSaved};
    if (flags.InMap()) flags.value = std::to_string(kSecretNotSaved);
    overrides.push_back(std::move(flags));
  }
  return overrides;
}

}  // namespace

int AppendProfileCopy(sd_bus_message* target, sd_bus_message* settings, const Profile& profile,
                      const ActivationCopy& copy) {
  if (!profile.credentials) return -EINVAL;
  return SettingsCopy(target, settings, CopyOverrides(profile, copy)).Run();
}

namespace {

// Properties.Get of one property of NetworkManager's.
MethodCall PropertyCall(const std::string& path, const char* interface, const char* name) {
  return {path, kPropertiesInterface, "Get",
          [=](sd_bus_message* call) { return sd_bus_message_append(call, "ss", interface, name); }};
}

// A call sent and waiting for its answer.
struct PendingCall {
  CallResult result;
  UniqueSlot slot;
  bool done = false;
};

int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* pending = static_cast<PendingCall*>(userdata);
  pending->done = true;
  if (sd_bus_message_is_method_error(reply, nullptr)) {
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    pending->result.errorName = error && error->name ? error->name : kDisconnectedError;
    pending->result.systemCode = sd_bus_error_get_errno(error);
  } else {
    pending->result.reply = UniqueMessage(sd_bus_message_ref(reply));
  }
  return 0;
}

void FailCall(PendingCall& pending, const char* errorName, int code) {
  pending.done = true;
  pending.result.errorName = errorName;
  pending.result.systemCode = code < 0 ? -code : code;
}

}  // namespace

bool ReadSettings(
    sd_bus_message* message,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& visit) {
  if (sd_bus_message_enter_container(message, 'a', "{sa{sv}}") <= 0) return false;
  int entered;
  while ((entered = sd_bus_message_enter_container(message, 'e', "sa{sv}")) > 0) {
    const char* setting = nullptr;
    if (sd_bus_message_read(message, "s", &setting) < 0 ||
        sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) {
      return false;
    }
    int value;
    while ((value = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
      if (!ReadSettingValue(message, setting, visit) ||
          sd_bus_message_exit_container(message) < 0) {
        return false;
      }
    }
    if (value < 0 || sd_bus_message_exit_container(message) < 0 ||
        sd_bus_message_exit_container(message) < 0) {
      return false;
    }
  }
  return entered == 0 && sd_bus_message_exit_container(message) >= 0;
}

// As sd_bus_open_system, but the bound is set before the connection's greeting (Hello)
// goes out, which otherwise waits sd-bus's own 25 seconds.
std::optional<NetworkManagerBus> NetworkManagerBus::Open() {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return {};
  NetworkManagerBus opened(bus);
  const char* address = secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(kBusTimeout);
  if (sd_bus_set_address(bus, address ? address : kSystemBusAddress) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_method_call_timeout(bus, static_cast<std::uint64_t>(timeout.count())) < 0 ||
      sd_bus_start(bus) < 0) {
    return {};
  }
  return opened;
}

std::vector<CallResult> NetworkManagerBus::CallEach(const std::vector<MethodCall>& calls) {
  std::vector<std::unique_ptr<PendingCall>> pending;
  for (const MethodCall& call : calls) {
    auto& entry = pending.emplace_back(std::make_unique<PendingCall>());
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus_.Get(), &raw, call.destination, call.path.c_str(),
                                           call.interface, call.member);
    UniqueMessage message(raw);
    if (r < 0) {
      FailCall(*entry, kDisconnectedError, r);
    } else if (call.append && (r = call.append(raw)) < 0) {
      FailCall(*entry, "org.freedesktop.DBus.Error.InvalidArgs", r);
    } else {
      sd_bus_slot* slot = nullptr;
      if ((r = sd_bus_call_async(bus_.Get(), &slot, raw, &OnReply, entry.get(), 0)) < 0) {
        FailCall(*entry, kDisconnectedError, r);
      }
      entry->slot = UniqueSlot(slot);
    }
  }
  // Every call carries the connection's timeout, after which sd-bus answers it with
  // NoReply itself: the loop ends by then. An interrupted wait is only waited again.
  auto unanswered = [&] {
    for (const auto& entry : pending) {
      if (!entry->done) return true;
    }
    return false;
  };
  while (unanswered()) {
    int r = sd_bus_process(bus_.Get(), nullptr);
    if (r > 0 || r == -EINTR) continue;
    if (r == 0) r = sd_bus_wait(bus_.Get(), UINT64_MAX);
    if (r < 0 && r != -EINTR) {
      for (const auto& entry : pending) {
        if (!entry->done) FailCall(*entry, kDisconnectedError, r);
      }
    }
  }
  std::vector<CallResult> results;
  results.reserve(pending.size());
  for (auto& entry : pending) results.push_back(std::move(entry->result));
  return results;
}

CallResult NetworkManagerBus::Call(MethodCall call) {
  return std::move(CallEach({std::move(call)}).front());
}

CallResult NetworkManagerBus::Property(const std::string& path, const char* interface,
                                       const char* name) {
  return Call(PropertyCall(path, interface, name));
}

std::optional<std::vector<Profile>> NetworkManagerBus::ReadProfiles(
    const std::vector<std::string>& paths) {
  std::vector<MethodCall> calls;
  for (const std::string& path : paths) calls.push_back({path, kProfileInterface, "GetSettings"});
  std::vector<CallResult> settings = CallEach(calls);
  if (AnyUnanswered(settings)) return {};
  std::vector<Profile> profiles;
  calls.clear();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ProfileSettings read;
    // One removed while the list is read answers with an error and is left out.
    if (!settings[i] || !ReadProfileSettings(settings[i].reply.Get(), read) ||
        !IsRemoteAccess(read)) {
      continue;
    }
    Profile& profile = profiles.emplace_back();
    profile.path = paths[i];
    profile.id = read.Text("connection", "id");
    profile.uuid = read.Text("connection", "uuid");
    profile.credentials = CredentialKeysOf(read);
    if (profile.credentials) {
      profile.userName = UserNameOf(read, *profile.credentials);
      profile.systemHoldsPassword = SystemHoldsPassword(read, *profile.credentials);
    }
    calls.push_back(PropertyCall(paths[i], kProfileInterface, "Flags"));
  }
  std::vector<CallResult> flags = CallEach(calls);
  if (AnyUnanswered(flags)) return {};
  std::vector<Profile> listed;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    std::uint32_t value = 0;
    // A NetworkManager without the property has no volatile profiles either.
    if (flags[i] && sd_bus_message_read(flags[i].reply.Get(), "v", "u", &value) > 0 &&
        (value & kVolatileProfile)) {
      continue;
    }
    listed.push_back(std::move(profiles[i]));
  }
  return listed;
}

std::optional<std::vector<Profile>> NetworkManagerBus::Profiles() {
  CallResult listed = Call({kSettingsPath, kSettingsInterface, "ListConnections"});
  if (!listed) return {};
  auto paths = ReadPaths(listed.reply.Get());
  if (!paths) return {};
  return ReadProfiles(*paths);
}

std::optional<Profile> NetworkManagerBus::FindProfile(std::string_view name) {
  auto profiles = Profiles();
  if (!profiles) return {};
  for (Profile& profile : *profiles) {
    if (profile.id == name) return std::move(profile);
  }
  return {};
}

namespace {

// An active connection's properties (GetAll's answer) and the path of its first device.
std::optional<ActiveConnection> ReadActiveProperties(const std::string& path,
                                                     sd_bus_message* message, std::string& device) {
  ActiveConnection active{path, {}, {}, {}, {}, ActiveState::kUnknown};
  if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0) return {};
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (sd_bus_message_read(message, "s", &name) < 0) return {};
    std::string_view property = name;
    const char* text = nullptr;
    std::uint32_t number = 0;
    if ((property == "Id" || property == "Type") && EnterVariant(message, "s")) {
      if (sd_bus_message_read(message, "s", &text) < 0) return {};
      (property == "Id" ? active.id : active.type) = text;
      sd_bus_message_exit_container(message);
    } else if (property == "Connection" && EnterVariant(message, "o")) {
      if (sd_bus_message_read(message, "o", &text) < 0) return {};
      active.profilePath = text;
      sd_bus_message_exit_container(message);
    } else if (property == "State" && EnterVariant(message, "u")) {
      if (sd_bus_message_read(message, "u", &number) < 0) return {};
      active.state = static_cast<ActiveState>(number);
      sd_bus_message_exit_container(message);
    } else if (property == "Devices" && EnterVariant(message, "ao")) {
      auto devices = ReadPaths(message);
      if (!devices) return {};
      if (!devices->empty()) device = devices->front();
      sd_bus_message_exit_container(message);
    } else if (sd_bus_message_skip(message, "v") < 0) {
      return {};
    }
    if (sd_bus_message_exit_container(message) < 0) return {};
  }
  return active;
}

}  // namespace

bool NetworkManagerBus::KeepRemoteAccess(std::vector<ActiveConnection>& connections,
                                         std::vector<std::string>& devices) {
  // Only a Bluetooth connection needs its profile to tell: dial-up networking or a LAN.
  std::vector<MethodCall> calls;
  for (const ActiveConnection& active : connections) {
    if (active.type == "bluetooth") {
      calls.push_back({active.profilePath, kProfileInterface, "GetSettings"});
    }
  }
  std::vector<CallResult> answers = CallEach(calls);
  if (AnyUnanswered(answers)) return false;
  std::size_t answer = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    ProfileSettings profile;
    if (connections[i].type == "bluetooth") {
      const CallResult& settings = answers[answer++];
      if (settings) ReadProfileSettings(settings.reply.Get(), profile);
    }
    if (!IsRemoteAccessType(connections[i].type, profile.Text("bluetooth", "type"))) continue;
    if (kept != i) {
      connections[kept] = std::move(connections[i]);
      devices[kept] = std::move(devices[i]);
    }
    ++kept;
  }
  connections.resize(kept);
  devices.resize(kept);
  return true;
}

std::optional<std::vector<ActiveConnection>> NetworkManagerBus::ReadActiveConnections(
    const std::vector<std::string>& paths, bool remoteAccessOnly) {
  std::vector<MethodCall> calls;
  for (const std::string& path : paths) {
    calls.push_back({path, kPropertiesInterface, "GetAll", [](sd_bus_message* call) {
                       return sd_bus_message_append(call, "s", kActiveInterface);
                     }});
  }
  std::vector<CallResult> answers = CallEach(calls);
  if (AnyUnanswered(answers)) return {};
  std::vector<ActiveConnection> connections;
  std::vector<std::string> devices;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string device;
    // One that ended while the list is read is left out.
    std::optional<ActiveConnection> active;
    if (answers[i]) active = ReadActiveProperties(paths[i], answers[i].reply.Get(), device);
    if (!active) continue;
    connections.push_back(std::move(*active));
    devices.push_back(std::move(device));
  }
  if (remoteAccessOnly && !KeepRemoteAccess(connections, devices)) return {};
  calls.clear();
  std::vector<std::size_t> withDevice;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].empty()) continue;
    withDevice.push_back(i);
    calls.push_back(PropertyCall(devices[i], kDeviceInterface, "Interface"));
  }
  answers = CallEach(calls);
  if (AnyUnanswered(answers)) return {};
  for (std::size_t i = 0; i < withDevice.size(); ++i) {
    const char* name = nullptr;
    if (answers[i] && sd_bus_message_read(answers[i].reply.Get(), "v", "s", &name) > 0) {
      connections[withDevice[i]].interfaceName = name;
    }
  }
  return connections;
}

std::optional<std::vector<ActiveConnection>> NetworkManagerBus::ActiveConnections() {
  CallResult listed = Property(kManagerPath, kNetworkManager, "ActiveConnections");
  if (!listed || !EnterVariant(listed.reply.Get(), "ao")) return {};
  auto paths = ReadPaths(listed.reply.Get());
  if (!paths) return {};
  return ReadActiveConnections(*paths, true);
}

std::optional<ActiveConnection> NetworkManagerBus::ReadActiveConnection(const std::string& path) {
  auto read = ReadActiveConnections({path}, false);
  if (!read || read->empty()) return {};
  return std::move(read->front());
}

std::optional<plat::Wiped<std::string>> NetworkManagerBus::StoredPassword(const Profile& profile) {
  // Asking for a password a secret agent keeps would only bother the desktop's agent: a
  // caller is given only what NetworkManager keeps itself.
  if (!profile.credentials || !profile.systemHoldsPassword) return {};
  const CredentialKeys keys = *profile.credentials;
  const std::string setting(keys.setting);
  const std::string passwordKey = keys.password.Flattened();
  CallResult result =
      Call({profile.path, kProfileInterface, "GetSecrets", [&](sd_bus_message* call) {
              return sd_bus_message_append(call, "s", setting.c_str());
            }});
  if (!result) return {};
  plat::Wiped<std::string> password;
  ReadSettings(result.reply.Get(),
               [&](std::string_view inSetting, std::string_view key, std::string_view text) {
                 if (inSetting == keys.setting && key == passwordKey) password->assign(text);
               });
  if (password->empty()) return {};
  return password;
}

CallResult NetworkManagerBus::Activate(const Profile& profile,
                                       const std::optional<ActivationCopy>& copy) {
  if (!copy) {
    return Call({kManagerPath, kNetworkManager, "ActivateConnection", [&](sd_bus_message* call) {
                   return sd_bus_message_append(call, "ooo", profile.path.c_str(), "/", "/");
                 }});
  }
  CallResult settings = Call({profile.path, kProfileInterface, "GetSettings"});
  if (!settings) return settings;
  // A volatile profile is never written to disk and is removed when it goes down, so the
  // stored profile, its user name and its secrets stay as they are.
  return Call(
      {kManagerPath, kNetworkManager, "AddAndActivateConnection2", [&](sd_bus_message* call) {
         int r = AppendProfileCopy(call, settings.reply.Get(), profile, *copy);
         if (r < 0) return r;
         return sd_bus_message_append(call, "ooa{sv}", "/", "/", 1, "persist", "s", "volatile");
       }});
}

bool NetworkManagerBus::Deactivate(const std::string& activePath) {
  return static_cast<bool>(
      Call({kManagerPath, kNetworkManager, "DeactivateConnection", [&](sd_bus_message* call) {
              return sd_bus_message_append(call, "o", activePath.c_str());
            }}));
}

std::string NetworkManagerBus::NetworkManagerOwner() {
  CallResult result =
      Call({"/org/freedesktop/DBus", kBusName, "GetNameOwner",
            [](sd_bus_message* call) { return sd_bus_message_append(call, "s", kNetworkManager); },
            kBusName});
  const char* owner = nullptr;
  if (!result || sd_bus_message_read(result.reply.Get(), "s", &owner) < 0) return {};
  return owner;
}

}  // namespace nmras
