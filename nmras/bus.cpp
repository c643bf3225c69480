#include "nmras/bus.h"

#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <cstdlib>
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
// NMSettingSecretFlags: a secret NetworkManager keeps itself.
constexpr std::uint32_t kSecretWithNetworkManager = 0;

// Whether NetworkManager or the bus was not there for one of the calls: an enumeration
// then gives nothing, never the part that was answered.
bool AnyUnanswered(const std::vector<CallResult>& results) {
  for (const CallResult& result : results) {
    if (!result && MeansNotThere(result.errorName)) return true;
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
  std::string setting;
  std::string key;
  // A text, a number, or a list of texts.
  std::variant<std::string, std::uint32_t, std::vector<std::string>> value;
  bool InMap() const { return key.find('.') != std::string::npos; }
  std::string_view Map() const { return std::string_view(key).substr(0, key.find('.')); }
  std::string_view Entry() const { return std::string_view(key).substr(key.find('.') + 1); }
};

int AppendValue(sd_bus_message* target, const SettingOverride& value) {
  if (const auto* text = std::get_if<std::string>(&value.value)) {
    return sd_bus_message_append(target, "{sv}", value.key.c_str(), "s", text->c_str());
  }
  if (const auto* number = std::get_if<std::uint32_t>(&value.value)) {
    return sd_bus_message_append(target, "{sv}", value.key.c_str(), "u", *number);
  }
  int r;
  if ((r = sd_bus_message_open_container(target, 'e', "sv")) < 0 ||
      (r = sd_bus_message_append(target, "s", value.key.c_str())) < 0 ||
      (r = sd_bus_message_open_container(target, 'v', "as")) < 0 ||
      (r = sd_bus_message_open_container(target, 'a', "s")) < 0) {
    return r;
  }
  for (const std::string& text : std::get<std::vector<std::string>>(value.value)) {
    if ((r = sd_bus_message_append(target, "s", text.c_str())) < 0) return r;
  }
  if ((r = sd_bus_message_close_container(target)) < 0 ||
      (r = sd_bus_message_close_container(target)) < 0) {
    return r;
  }
  return sd_bus_message_close_container(target);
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
    // Room made first: entries that moved would leave copies of short secrets behind.
    entries.reserve(entries.size() + overrides_.size());
    for (std::size_t i = 0; i < overrides_.size(); ++i) {
      const SettingOverride& value = overrides_[i];
      if (value.setting != setting || !value.InMap() || value.Map() != map) continue;
      written_[i] = true;
      const std::string& text = std::get<std::string>(value.value);
      auto existing = std::find_if(entries.begin(), entries.end(),
                                   [&](const auto& entry) { return entry.first == value.Entry(); });
      if (existing != entries.end()) {
        existing->second = text;
      } else {
        entries.emplace_back(value.Entry(), text);
      }
    }
    return AppendWipedMap(map, entries);
  }

  // A string map's entries may be secrets (a VPN's "secrets"): wiped once written.
  int AppendWipedMap(std::string_view map,
                     std::vector<std::pair<std::string, std::string>>& entries) {
    const int r = AppendMap(map, entries);
    for (auto& entry : entries) plat::SecureWipe(entry.second);
    return r;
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
    entries.reserve(overrides_.size());
    for (std::size_t i = 0; i < overrides_.size(); ++i) {
      const SettingOverride& value = overrides_[i];
      if (value.setting != setting || !value.InMap() || value.Map() != map) continue;
      written_[i] = true;
      entries.emplace_back(value.Entry(), std::get<std::string>(value.value));
    }
    return AppendWipedMap(map, entries);
  }

  sd_bus_message* target_;
  sd_bus_message* source_;
  const std::vector<SettingOverride>& overrides_;
  std::vector<bool> written_;
};

// The values by which a dial's copy differs from its profile: its own uuid and owner, the
// dialled user name (an empty one is never written: the profile's stays), the secrets
// NetworkManager keeps for the profile, and the dialled password as one it keeps too.
// Texts that may be secrets are wiped when the list goes.
struct CopyOverrides {
  std::vector<SettingOverride> values;
  ~CopyOverrides() {
    for (SettingOverride& value : values) {
      if (auto* text = std::get_if<std::string>(&value.value)) plat::SecureWipe(*text);
    }
  }
};

void AddCopyOverrides(CopyOverrides& overrides, sd_bus_message* secrets, const Profile& profile,
                      const ActivationCopy& copy) {
  auto& values = overrides.values;
  // Room made first: values that moved would leave copies of short secrets behind.
  std::size_t secretCount = 0;
  if (secrets) {
    ReadSettings(secrets,
                 [&](std::string_view, std::string_view, std::string_view) { ++secretCount; });
    sd_bus_message_rewind(secrets, true);
  }
  constexpr std::size_t kOwnValues = 5;  // uuid, owner, user name, password, its flags
  values.reserve(secretCount + kOwnValues);
  values.push_back({"connection", "uuid", copy.uuid});
  if (!copy.owner.empty()) {
    values.push_back({"connection", "permissions", std::vector{"user:" + copy.owner}});
  }
  const CredentialKeys& keys = *profile.credentials;
  const std::string setting(keys.setting);
  if (!copy.userName.empty()) values.push_back({setting, keys.userName.Flattened(), copy.userName});
  const bool ownPassword = keys.password.Present() && !copy.password->empty();
  const std::string passwordKey = keys.password.Flattened();
  if (secrets) {
    ReadSettings(secrets,
                 [&](std::string_view inSetting, std::string_view key, std::string_view text) {
                   if (ownPassword && inSetting == setting && key == passwordKey) return;
                   values.push_back({std::string(inSetting), std::string(key), std::string(text)});
                 });
  }
  if (!ownPassword) return;
  values.push_back({setting, keys.password.Flattened(), *copy.password});
  SettingOverride flags{setting, PasswordFlagsKey(keys), kSecretWithNetworkManager};
  if (flags.InMap()) flags.value = std::to_string(kSecretWithNetworkManager);
  values.push_back(std::move(flags));
}

}  // namespace

int AppendProfileCopy(sd_bus_message* target, sd_bus_message* settings, sd_bus_message* secrets,
                      const Profile& profile, const ActivationCopy& copy) {
  if (!profile.credentials) return -EINVAL;
  // The copy carries secrets: libsystemd wipes the message when it frees it.
  const int marked = sd_bus_message_sensitive(target);
  if (marked < 0) return marked;
  CopyOverrides overrides;
  AddCopyOverrides(overrides, secrets, profile, copy);
  return SettingsCopy(target, settings, overrides.values).Run();
}

namespace {

// Properties.Get of one property of NetworkManager's.
MethodCall PropertyCall(const std::string& path, const char* interface, const char* name) {
  return {path, kPropertiesInterface, "Get",
          [=](sd_bus_message* call) { return sd_bus_message_append(call, "ss", interface, name); }};
}

// The system bus refuses more than 128 calls awaiting replies on one connection; an
// enumeration of more objects keeps this many under way at once.
constexpr std::size_t kMostCallsUnderWay = 64;

std::uint64_t MicrosecondsUntil(BusClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::microseconds>(deadline - BusClock::now());
  return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 0;
}

class CallBatch;

// A call and, once it has one, its answer.
struct PendingCall {
  CallBatch* batch = nullptr;
  CallResult result;
  UniqueSlot slot;
  bool done = false;
};

// Calls sent together, at most kMostCallsUnderWay of them awaiting their replies at once,
// each answered by the deadline. Replies land through sd_bus_process.
class CallBatch {
 public:
  CallBatch(sd_bus* bus, const std::vector<MethodCall>& calls, BusClock::time_point deadline)
      : bus_(bus), calls_(calls), deadline_(deadline), pending_(calls.size()) {
    for (PendingCall& pending : pending_) pending.batch = this;
  }
  CallBatch(const CallBatch&) = delete;
  CallBatch& operator=(const CallBatch&) = delete;

  // Sends the next calls while fewer than kMostCallsUnderWay await their replies.
  void SendWhileRoom() {
    while (sent_ < calls_.size() && sent_ - finished_ < kMostCallsUnderWay) {
      Send(calls_[sent_], pending_[sent_]);
      ++sent_;
    }
  }

  bool Finished() const { return finished_ == calls_.size(); }

  // Every call not answered yet, sent or not, fails with that error.
  void FailRest(const char* errorName, int code) {
    for (PendingCall& pending : pending_) {
      if (!pending.done) Fail(pending, errorName, code);
    }
  }

  std::vector<CallResult> Results() {
    std::vector<CallResult> results;
    results.reserve(pending_.size());
    for (PendingCall& pending : pending_) results.push_back(std::move(pending.result));
    return results;
  }

 private:
  void Send(const MethodCall& call, PendingCall& pending) {
    const std::uint64_t timeout = MicrosecondsUntil(deadline_);
    if (timeout == 0) return Fail(pending, kNoReplyError, ETIMEDOUT);
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &raw, call.destination, call.path.c_str(),
                                           call.interface, call.member);
    UniqueMessage message(raw);
    if (r < 0) return Fail(pending, kDisconnectedError, r);
    if (call.append && (r = call.append(raw)) < 0) {
      return Fail(pending, "org.freedesktop.DBus.Error.InvalidArgs", r);
    }
    sd_bus_slot* slot = nullptr;
    if ((r = sd_bus_call_async(bus_, &slot, raw, &CallBatch::OnReply, &pending, timeout)) < 0) {
      return Fail(pending, kDisconnectedError, r);
    }
    pending.slot = UniqueSlot(slot);
  }

  static int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* pending = static_cast<PendingCall*>(userdata);
    if (sd_bus_message_is_method_error(reply, nullptr)) {
      const sd_bus_error* error = sd_bus_message_get_error(reply);
      pending->batch->Fail(*pending, error && error->name ? error->name : kDisconnectedError,
                           sd_bus_error_get_errno(error));
    } else {
      pending->result.reply = UniqueMessage(sd_bus_message_ref(reply));
      pending->batch->Finish(*pending);
    }
    pending->batch->SendWhileRoom();
    return 0;
  }

  void Fail(PendingCall& pending, const char* errorName, int code) {
    pending.result.errorName = errorName;
    pending.result.systemCode = code < 0 ? -code : code;
    Finish(pending);
  }

  void Finish(PendingCall& pending) {
    pending.done = true;
    ++finished_;
  }

  sd_bus* bus_;
  const std::vector<MethodCall>& calls_;
  BusClock::time_point deadline_;
  std::vector<PendingCall> pending_;  // never resized: the replies' callbacks point into it
  std::size_t sent_ = 0;
  std::size_t finished_ = 0;
};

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

// As sd_bus_open_system, but bounded: sd_bus_start only connects the socket (sd-bus's
// sockets do not block) and queues the authentication and the greeting (Hello), whose
// own timeouts are sd-bus's (90 s for the authentication); this waits for them until the
// deadline.
std::optional<NetworkManagerBus> NetworkManagerBus::Open(BusClock::time_point deadline) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return {};
  NetworkManagerBus opened(bus);
  const char* address = secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(kBusTimeout);
  if (sd_bus_set_address(bus, address ? address : kSystemBusAddress) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_method_call_timeout(bus, static_cast<std::uint64_t>(timeout.count())) < 0 ||
      sd_bus_start(bus) < 0 ||
      opened.WaitUntil(deadline, [bus] { return sd_bus_is_ready(bus) != 0; }) < 0 ||
      sd_bus_is_ready(bus) <= 0) {
    return {};
  }
  return opened;
}

int NetworkManagerBus::WaitUntil(BusClock::time_point deadline, const std::function<bool()>& done) {
  while (!done()) {
    const std::uint64_t left = MicrosecondsUntil(deadline);
    if (left == 0) return -ETIMEDOUT;
    int r = sd_bus_process(bus_.Get(), nullptr);
    if (r > 0 || r == -EINTR) continue;
    if (r == 0) r = sd_bus_wait(bus_.Get(), left);
    if (r < 0 && r != -EINTR) return r;
  }
  return 0;
}

bool NetworkManagerBus::StillOpen() {
  int r;
  while ((r = sd_bus_process(bus_.Get(), nullptr)) > 0 || r == -EINTR) {
  }
  return r == 0 && sd_bus_is_open(bus_.Get()) > 0;
}

std::vector<CallResult> NetworkManagerBus::CallEach(const std::vector<MethodCall>& calls) {
  const BusClock::time_point deadline = bound_.value_or(BusClock::now() + kBusTimeout);
  CallBatch batch(bus_.Get(), calls, deadline);
  batch.SendWhileRoom();
  const int r = WaitUntil(deadline, [&] { return batch.Finished(); });
  if (r < 0) batch.FailRest(r == -ETIMEDOUT ? kNoReplyError : kDisconnectedError, r);
  return batch.Results();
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
    profile.serviceType = read.Text("vpn", "service-type");
    if (profile.credentials) {
      profile.userName = UserNameOf(read, *profile.credentials);
      profile.savedPassword = SavedPasswordOf(read, *profile.credentials);
      profile.copyNeedsAgent = CopyNeedsAgent(read, *profile.credentials, true);
      profile.copyWithoutPasswordNeedsAgent = CopyNeedsAgent(read, *profile.credentials, false);
      profile.storesSecrets = StoresSecrets(read, *profile.credentials);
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

CallResult NetworkManagerBus::StoredSecrets(const Profile& profile) {
  const std::string setting(profile.credentials ? profile.credentials->setting : "");
  CallResult result =
      Call({profile.path, kProfileInterface, "GetSecrets", [&](sd_bus_message* call) {
              return sd_bus_message_append(call, "s", setting.c_str());
            }});
  if (result) sd_bus_message_sensitive(result.reply.Get());
  return result;
}

CallResult NetworkManagerBus::Activate(const Profile& profile,
                                       const std::optional<ActivationCopy>& copy,
                                       sd_bus_message* secrets) {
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
         int r = AppendProfileCopy(call, settings.reply.Get(), secrets, profile, *copy);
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

namespace {

// The entry points' connection, and the process that opened it.
struct SharedConnection {
  std::mutex turn;
  std::optional<NetworkManagerBus> bus;
  pid_t openedBy = 0;
};

SharedConnection& Shared() {
  static SharedConnection shared;
  return shared;
}

}  // namespace

ProcessBus::ProcessBus() : turn_(Shared().turn) {
  const BusClock::time_point deadline = BusClock::now() + kBusTimeout;
  SharedConnection& shared = Shared();
  if (shared.bus && shared.openedBy != getpid()) {
    // sd-bus refuses every use of a connection in a child of the process that opened it,
    // closing it included: the child leaves it alone.
    shared.bus->bus_.Release();
    shared.bus.reset();
  }
  if (shared.bus && !shared.bus->StillOpen()) shared.bus.reset();
  if (!shared.bus) {
    shared.bus = NetworkManagerBus::Open(deadline);
    shared.openedBy = getpid();
  }
  if (shared.bus) {
    shared.bus->BoundBy(deadline);
    bus_ = &*shared.bus;
  }
}

ProcessBus::~ProcessBus() {
  if (bus_) bus_->BoundBy({});
}

}  // namespace nmras
