#include "nmras/bus.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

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

// NetworkManager did not answer in time, or the bus went away: the rest of an
// enumeration would only wait as long again.
bool NoAnswer(const CallResult& result) {
  return result.errorName == kNoReplyError || result.errorName == kDisconnectedError ||
         result.errorName == "org.freedesktop.DBus.Error.Timeout";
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
  } else if (signature == "a{ss}") {
    if (!EnterVariant(message, "a{ss}") || !ReadStringMap(message, setting, key, visit)) {
      return false;
    }
  } else {
    return sd_bus_message_skip(message, "v") >= 0;
  }
  return sd_bus_message_exit_container(message) >= 0;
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

std::optional<NetworkManagerBus> NetworkManagerBus::Open() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return {};
  NetworkManagerBus opened(bus);
  const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(kBusTimeout);
  if (sd_bus_set_method_call_timeout(bus, static_cast<std::uint64_t>(timeout.count())) < 0) {
    return {};
  }
  return opened;
}

CallResult NetworkManagerBus::Call(const char* path, const char* interface, const char* member,
                                   const std::function<int(sd_bus_message*)>& append,
                                   const char* destination) {
  CallResult result;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus_.Get(), &raw, destination, path, interface, member) < 0) {
    result.errorName = kDisconnectedError;
    return result;
  }
  UniqueMessage call(raw);
  if (append && append(raw) < 0) {
    result.errorName = "org.freedesktop.DBus.Error.InvalidArgs";
    return result;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int called = sd_bus_call(bus_.Get(), raw, 0, &error, &reply);
  result.reply = UniqueMessage(reply);
  if (called < 0) {
    result.reply.Reset();
    if (called == -ETIMEDOUT) {
      result.errorName = kNoReplyError;
    } else if (error.name) {
      result.errorName = error.name;
    } else {
      result.errorName = kDisconnectedError;
    }
  }
  sd_bus_error_free(&error);
  return result;
}

UniqueMessage NetworkManagerBus::Property(const char* path, const char* interface,
                                          const char* name) {
  CallResult result = Call(path, kPropertiesInterface, "Get", [&](sd_bus_message* call) {
    return sd_bus_message_append(call, "ss", interface, name);
  });
  return std::move(result.reply);
}

std::optional<Profile> NetworkManagerBus::ReadProfile(const std::string& path, bool& timedOut) {
  CallResult result = Call(path.c_str(), kProfileInterface, "GetSettings");
  if (!result) {
    timedOut = NoAnswer(result);
    return {};
  }
  std::set<std::string, std::less<>> settings;
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> texts;
  bool read = ReadSettings(result.reply.Get(), [&](std::string_view setting, std::string_view key,
                                                   std::string_view text) {
    settings.emplace(setting);
    texts[{std::string(setting), std::string(key)}] = text;
  });
  auto id = texts.find(std::pair<std::string, std::string>("connection", "id"));
  auto type = texts.find(std::pair<std::string, std::string>("connection", "type"));
  if (!read || id == texts.end() || (type != texts.end() && !TakesPart(type->second))) return {};
  Profile profile{path, id->second, {}, {}};
  profile.credentials =
      CredentialKeysOf([&](std::string_view setting) { return settings.contains(setting); });
  if (profile.credentials) {
    auto user = texts.find(std::pair<std::string, std::string>(profile.credentials->setting,
                                                               profile.credentials->userNameKey));
    if (user != texts.end()) profile.userName = user->second;
  }
  return profile;
}

std::optional<std::vector<Profile>> NetworkManagerBus::Profiles() {
  CallResult listed = Call(kSettingsPath, kSettingsInterface, "ListConnections");
  if (!listed) return {};
  auto paths = ReadPaths(listed.reply.Get());
  if (!paths) return {};
  std::vector<Profile> profiles;
  for (const std::string& path : *paths) {
    bool timedOut = false;
    auto profile = ReadProfile(path, timedOut);
    if (timedOut) return {};
    if (profile) profiles.push_back(std::move(*profile));
  }
  return profiles;
}

std::optional<Profile> NetworkManagerBus::FindProfile(std::string_view ansiName) {
  auto profiles = Profiles();
  if (!profiles) return {};
  for (Profile& profile : *profiles) {
    if (DialableName(profile.id) == ansiName) return std::move(profile);
  }
  return {};
}

std::optional<ActiveConnection> NetworkManagerBus::ReadActiveConnection(const std::string& path) {
  CallResult result = Call(path.c_str(), kPropertiesInterface, "GetAll", [](sd_bus_message* call) {
    return sd_bus_message_append(call, "s", kActiveInterface);
  });
  if (!result) return {};
  sd_bus_message* message = result.reply.Get();
  ActiveConnection active{path, {}, {}, {}, ActiveState::kUnknown};
  std::string device;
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
  if (!device.empty()) {
    UniqueMessage name = Property(device.c_str(), kDeviceInterface, "Interface");
    const char* text = nullptr;
    if (name.Valid() && EnterVariant(name.Get(), "s") &&
        sd_bus_message_read(name.Get(), "s", &text) > 0) {
      active.interfaceName = text;
    }
  }
  return active;
}

std::optional<std::vector<ActiveConnection>> NetworkManagerBus::ActiveConnections() {
  UniqueMessage listed = Property(kManagerPath, kNetworkManager, "ActiveConnections");
  if (!listed.Valid() || !EnterVariant(listed.Get(), "ao")) return {};
  auto paths = ReadPaths(listed.Get());
  if (!paths) return {};
  std::vector<ActiveConnection> connections;
  for (const std::string& path : *paths) {
    // One that ended while the list is read is left out.
    auto active = ReadActiveConnection(path);
    if (active && TakesPart(active->type)) connections.push_back(std::move(*active));
  }
  return connections;
}

std::optional<plat::Wiped<std::string>> NetworkManagerBus::StoredPassword(const Profile& profile) {
  if (!profile.credentials) return {};
  const CredentialKeys keys = *profile.credentials;
  const std::string setting(keys.setting);
  CallResult result =
      Call(profile.path.c_str(), kProfileInterface, "GetSecrets",
           [&](sd_bus_message* call) { return sd_bus_message_append(call, "s", setting.c_str()); });
  if (!result) return {};
  plat::Wiped<std::string> password;
  ReadSettings(result.reply.Get(),
               [&](std::string_view inSetting, std::string_view key, std::string_view text) {
                 if (inSetting == keys.setting && key == keys.passwordKey) password->assign(text);
               });
  if (password->empty()) return {};
  return password;
}

CallResult NetworkManagerBus::Activate(const std::string& profilePath) {
  return Call(kManagerPath, kNetworkManager, "ActivateConnection", [&](sd_bus_message* call) {
    return sd_bus_message_append(call, "ooo", profilePath.c_str(), "/", "/");
  });
}

bool NetworkManagerBus::Deactivate(const std::string& activePath) {
  return static_cast<bool>(Call(
      kManagerPath, kNetworkManager, "DeactivateConnection",
      [&](sd_bus_message* call) { return sd_bus_message_append(call, "o", activePath.c_str()); }));
}

std::string NetworkManagerBus::NetworkManagerOwner() {
  CallResult result = Call(
      "/org/freedesktop/DBus", kBusName, "GetNameOwner",
      [](sd_bus_message* call) { return sd_bus_message_append(call, "s", kNetworkManager); },
      kBusName);
  const char* owner = nullptr;
  if (!result || sd_bus_message_read(result.reply.Get(), "s", &owner) < 0) return {};
  return owner;
}

}  // namespace nmras
