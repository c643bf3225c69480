#include "nmras/dial.h"

#include <pwd.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include "nmras/handles.h"
#include "ras/library_records.h"

namespace nmras {
namespace {

constexpr char kAgentPath[] = "/org/freedesktop/NetworkManager/SecretAgent";
constexpr char kAgentInterface[] = "org.freedesktop.NetworkManager.SecretAgent";
constexpr char kAgentManagerPath[] = "/org/freedesktop/NetworkManager/AgentManager";
constexpr char kAgentManagerInterface[] = "org.freedesktop.NetworkManager.AgentManager";
constexpr char kAgentIdentifier[] = "org.raviriz32.dial-";
constexpr char kNoSecretsError[] = "org.freedesktop.NetworkManager.SecretAgent.NoSecrets";
constexpr char kUserCanceledError[] = "org.freedesktop.NetworkManager.SecretAgent.UserCanceled";
constexpr char kPermissionDeniedError[] =
    "org.freedesktop.NetworkManager.SecretAgent.PermissionDenied";
constexpr char kVpnPluginPath[] = "/org/freedesktop/NetworkManager/VPN/Plugin";
constexpr char kVpnPluginInterface[] = "org.freedesktop.NetworkManager.VPN.Plugin";
// NMVpnPluginFailure: the server refused the user name or password.
constexpr std::uint32_t kVpnLoginFailed = 0;
constexpr char kBusPath[] = "/org/freedesktop/DBus";
// How often a waiting dial looks whether the library is being unloaded.
constexpr std::chrono::microseconds kStopCheckInterval = std::chrono::milliseconds(100);

// A fresh profile uuid (random, version 4).
std::string NewUuid() {
  sd_id128_t id;
  if (sd_id128_randomize(&id) < 0) return {};
  char text[SD_ID128_UUID_STRING_MAX];
  return sd_id128_to_uuid_string(id, text);
}

// Whether the dial brings a password of its own. The handle stands for the saved
// password only where the profile says one is saved; elsewhere it is a password as any.
bool DialsOwnPassword(const DialOrder& order) {
  const auto& keys = order.profile.credentials;
  if (!keys || !keys->password.Present() || order.password->empty()) return false;
  return *order.password != kSavedPasswordHandle ||
         order.profile.savedPassword == SavedPassword::kNone;
}

bool DialsOwnUser(const DialOrder& order) {
  return !order.userName.empty() && order.userName != order.profile.userName;
}

// The user a copy made by this process belongs to; empty for root, whose copy is the
// system's as its profiles are; nothing when the user has no name.
std::optional<std::string> CopyOwner() {
  const uid_t user = geteuid();
  if (user == 0) return std::string();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return std::string(found->pw_name);
}

// The uuid of the profile a secrets request is for, from the settings it carries.
std::string RequestedUuid(sd_bus_message* request) {
  std::string uuid;
  ReadSettings(request, [&](std::string_view setting, std::string_view key, std::string_view text) {
    if (setting == "connection" && key == "uuid") uuid = text;
  });
  return uuid;
}

class Dial {
 public:
  Dial(const DialOrder& order, std::stop_token stop) : order_(order), stop_(std::move(stop)) {}

  // An exception (in practice: memory) ends the dial as any failure does, with a code
  // and a notification, never past the thread.
  std::uint32_t Run() noexcept {
    try {
      return RunSteps();
    } catch (...) {
      return Fail(kRasErrorNotEnoughMemory);
    }
  }

 private:
  std::uint32_t RunSteps() {
    Report(DialStep::kStarting);
    bus_ = NetworkManagerBus::Open();
    if (!bus_) return Fail(kErrorDisconnection);
    owner_ = bus_->NetworkManagerOwner();
    if (owner_.empty() || !Listen()) return Fail(kErrorDisconnection);
    // The agent is there before anything is asked of NetworkManager, so that it is asked
    // first for whatever this dial makes NetworkManager ask.
    const bool agent = RegisterAgent();
    CallResult secrets;
    if (std::optional<std::uint32_t> failed = PrepareCopy(agent, secrets)) {
      Fail(*failed);
    } else {
      Activate(secrets.reply.Get());
    }
    while (!outcome_ && !stop_.stop_requested()) {
      const int processed = sd_bus_process(bus_->Raw(), nullptr);
      if (processed < 0 && processed != -EINTR) {
        Fail(kErrorDisconnection);
      } else if (processed == 0) {
        sd_bus_wait(bus_->Raw(), static_cast<std::uint64_t>(kStopCheckInterval.count()));
      }
    }
    // A library unloaded mid-way takes the copy it made down: nobody else would. The
    // dial reports nothing more meanwhile: its program is going.
    if (!outcome_ && copy_ && !activePath_.empty()) {
      for (UniqueSlot* slot : {&stateSlot_, &ownerSlot_, &pluginSlot_}) slot->Reset();
      bus_->Deactivate(activePath_);
    }
    if (agent && bus_->NetworkManagerOwner() == owner_) {
      bus_->Call({kAgentManagerPath, kAgentManagerInterface, "Unregister"});
    }
    return outcome_.value_or(kErrorUserDisconnection);
  }

  // Signals are matched before the activation starts, so none is missed. The matches are
  // made asynchronously and waited for here, as calls are, so a signal landing meanwhile
  // does not cut them short.
  bool Listen() {
    const bool vpn = order_.profile.credentials && order_.profile.credentials->setting == "vpn";
    return Match(owner_.c_str(), nullptr, kActiveInterface, "StateChanged", &Dial::OnStateChanged,
                 stateSlot_) &&
           Match("org.freedesktop.DBus", kBusPath, "org.freedesktop.DBus", "NameOwnerChanged",
                 &Dial::OnOwnerChanged, ownerSlot_) &&
           (!vpn || Match(nullptr, kVpnPluginPath, kVpnPluginInterface, "Failure",
                          &Dial::OnPluginFailure, pluginSlot_)) &&
           WaitForMatches();
  }

  bool Match(const char* sender, const char* path, const char* interface, const char* member,
             sd_bus_message_handler_t handler, UniqueSlot& slot) {
    sd_bus_slot* made = nullptr;
    if (sd_bus_match_signal_async(bus_->Raw(), &made, sender, path, interface, member, handler,
                                  &Dial::OnMatchInstalled, this) < 0) {
      return false;
    }
    slot = UniqueSlot(made);
    ++matchesPending_;
    return true;
  }

  static int OnMatchInstalled(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* dial = static_cast<Dial*>(userdata);
    --dial->matchesPending_;
    if (sd_bus_message_is_method_error(reply, nullptr)) dial->matchRefused_ = true;
    return 0;
  }

  // The bus answers each match within the connection's call timeout, or sd-bus answers
  // it with an error itself: the wait ends by then.
  bool WaitForMatches() {
    while (matchesPending_ > 0 && !matchRefused_) {
      int r = sd_bus_process(bus_->Raw(), nullptr);
      if (r > 0 || r == -EINTR) continue;
      if (r == 0) r = sd_bus_wait(bus_->Raw(), UINT64_MAX);
      if (r < 0 && r != -EINTR) return false;
    }
    return !matchRefused_;
  }

  // A dial with a user name or a password of its own activates a copy of the profile that
  // holds them beside every secret NetworkManager keeps for it, so NetworkManager needs
  // no agent for it. The code the dial ends with at once when that cannot be.
  std::optional<std::uint32_t> PrepareCopy(bool agent, CallResult& secrets) {
    const bool ownPassword = DialsOwnPassword(order_);
    if (!order_.profile.credentials || (!ownPassword && !DialsOwnUser(order_))) return {};
    // A secret left to an agent would be asked of the desktop's on this dial's behalf.
    if (ownPassword ? order_.profile.copyNeedsAgent
                    : order_.profile.copyWithoutPasswordNeedsAgent) {
      return ERROR_AUTHENTICATION_FAILURE;
    }
    std::optional<std::string> owner = CopyOwner();
    if (!owner) return kErrorFromDevice;
    copy_.emplace(ActivationCopy{NewUuid(), order_.userName,
                                 ownPassword ? order_.password : plat::Wiped<std::string>(),
                                 std::move(*owner)});
    if (copy_->uuid.empty()) return kRasErrorNotEnoughMemory;
    // NetworkManager gives the stored secrets only to whom its rules let change the
    // profile: that the dialling user may not read them ends the dial as a refusal. A
    // secret it should keep but lacks it would ask of the agents: this dial's cancels.
    // Without the agent, the read would reach the desktop's.
    if (!order_.profile.storesSecrets) return {};
    if (!agent) return ERROR_AUTHENTICATION_FAILURE;
    readingStoredSecrets_ = true;
    secrets = bus_->StoredSecrets(order_.profile);
    readingStoredSecrets_ = false;
    if (!secrets) {
      const std::uint32_t code = ActivationErrorFor(secrets.errorName);
      return code == kErrorDisconnection ? code : ERROR_AUTHENTICATION_FAILURE;
    }
    return {};
  }

  // Without an agent the dial still goes on: a profile that needs no secret comes up,
  // one that does fails for want of secrets. NetworkManager asks the agents of the process
  // that activated first, so this one is asked before any desktop's agent.
  bool RegisterAgent() {
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSecrets", "a{sa{sv}}osasu", "a{sa{sv}}", &Dial::OnGetSecrets,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("CancelGetSecrets", "os", "", &Dial::OnNothingToDo,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SaveSecrets", "a{sa{sv}}o", "", &Dial::OnNothingToDo,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("DeleteSecrets", "a{sa{sv}}o", "", &Dial::OnNothingToDo,
                      SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus_->Raw(), &slot, kAgentPath, kAgentInterface, vtable, this) <
        0) {
      return false;
    }
    agentSlot_ = UniqueSlot(slot);
    // One identifier per dial (NetworkManager keeps one agent per identifier and user),
    // made of the bus name's digits: dials of two processes never replace each other.
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus_->Raw(), &unique) < 0) return false;
    std::string identifier = kAgentIdentifier;
    for (const char* c = unique; *c; ++c) {
      if (*c != ':') identifier += *c == '.' ? '-' : *c;
    }
    return static_cast<bool>(bus_->Call({kAgentManagerPath, kAgentManagerInterface,
                                         "RegisterWithCapabilities", [&](sd_bus_message* call) {
                                           return sd_bus_message_append(call, "su",
                                                                        identifier.c_str(), 0u);
                                         }}));
  }

  // The profile NetworkManager activates for this dial: the copy, or the profile itself.
  const std::string& DialledUuid() const { return copy_ ? copy_->uuid : order_.profile.uuid; }

  void Activate(sd_bus_message* secrets) {
    CallResult activated = bus_->Activate(order_.profile, copy_, secrets);
    const char* path = nullptr;
    if (!activated || sd_bus_message_read(activated.reply.Get(), "o", &path) <= 0) {
      Fail(ActivationErrorFor(activated.errorName));
      return;
    }
    // A copy's reply begins with the copy's path, then the active connection's.
    if (copy_ && sd_bus_message_read(activated.reply.Get(), "o", &path) <= 0) {
      Fail(kErrorFromDevice);
      return;
    }
    activePath_ = path;
    ConnectionHandles::Process().Bind(order_.handle, activePath_);
    // Signals that came while the activation was being answered, then what NetworkManager
    // has reached by now (it may have come far already, or be one that signals nothing).
    if (auto early = earlyStates_.find(activePath_); early != earlyStates_.end()) {
      Follow(early->second.first, early->second.second);
    }
    earlyStates_.clear();
    if (auto active = bus_->ReadActiveConnection(activePath_)) Follow(active->state, 0);
  }

  void Follow(ActiveState state, std::uint32_t reason) {
    if (std::optional<DialStep> step = StepOf(state)) {
      Report(*step);
    } else {
      Fail(DialErrorFor(reason, secretsRefused_ || loginRefused_));
    }
  }

  // Each step is reported once, and never one that lies behind the last.
  void Report(DialStep step) {
    if (outcome_ || (reported_ && step <= *reported_)) return;
    reported_ = step;
    if (order_.notifier) order_.notifier(WM_RASDIALEVENT, NotifiedState(step), 0);
    if (step == DialStep::kActivated) outcome_ = RAS_SUCCESS;
  }

  std::uint32_t Fail(std::uint32_t code) {
    if (outcome_) return *outcome_;
    outcome_ = code;
    if (order_.notifier) order_.notifier(WM_RASDIALEVENT, RASCS_Disconnected, code);
    return code;
  }

  static int OnStateChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* dial = static_cast<Dial*>(userdata);
    const char* path = sd_bus_message_get_path(message);
    std::uint32_t state = 0;
    std::uint32_t reason = 0;
    if (!path || sd_bus_message_read(message, "uu", &state, &reason) < 0) return 0;
    if (dial->activePath_.empty()) {
      dial->earlyStates_[path] = {static_cast<ActiveState>(state), reason};
    } else if (dial->activePath_ == path) {
      dial->Follow(static_cast<ActiveState>(state), reason);
    }
    return 0;
  }

  // A VPN whose server refuses the login goes down with no reason NetworkManager names
  // (0): only its plugin's own broadcast tells a refused login from any other failure.
  // Any process may broadcast on that path, so only a plugin of this dial's VPN type
  // that root runs counts, and only while the dial is on.
  static int OnPluginFailure(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* dial = static_cast<Dial*>(userdata);
    const char* sender = sd_bus_message_get_sender(message);
    std::uint32_t failure = 0;
    if (!dial->outcome_ && sender && dial->plugins_.contains(sender) &&
        sd_bus_message_read(message, "u", &failure) > 0 && failure == kVpnLoginFailed &&
        dial->RunByRoot(sender)) {
      dial->loginRefused_ = true;
    }
    return 0;
  }

  // NetworkManager starts a VPN plugin under its service type's name, per activation with
  // a suffix of its own ("<service-type>.Connection_<n>").
  bool IsPluginName(std::string_view name) const {
    const std::string_view service = order_.profile.serviceType;
    if (service.empty()) return false;
    return name == service || (name.starts_with(service) && name.size() > service.size() &&
                               name[service.size()] == '.');
  }

  // Asked when it matters (the broadcast may come before an earlier answer would), and
  // asked again when a signal cuts the wait short, until the bound.
  bool RunByRoot(const char* owner) {
    const auto deadline = std::chrono::steady_clock::now() + kBusTimeout;
    int r;
    do {
      sd_bus_message* raw = nullptr;
      r = sd_bus_call_method(bus_->Raw(), "org.freedesktop.DBus", kBusPath, "org.freedesktop.DBus",
                             "GetConnectionUnixUser", nullptr, &raw, "s", owner);
      UniqueMessage reply(raw);
      std::uint32_t user = 1;
      if (r >= 0) return sd_bus_message_read(raw, "u", &user) > 0 && user == 0;
    } while (r == -EINTR && std::chrono::steady_clock::now() < deadline);
    return false;
  }

  static int OnOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* dial = static_cast<Dial*>(userdata);
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
    if (std::strcmp(name, kNetworkManager) == 0 && dial->owner_ == oldOwner) {
      dial->Fail(kErrorDisconnection);
    } else if (*newOwner && !dial->outcome_ && dial->IsPluginName(name)) {
      dial->plugins_.insert(newOwner);
    }
    return 0;
  }

  // The agent gives no secret itself (AnswerSecretsRequest says why); it only tells
  // NetworkManager whether to go on to the next agent.
  static int OnGetSecrets(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* dial = static_cast<Dial*>(userdata);
    sd_bus_message_sensitive(message);
    const char* sender = sd_bus_message_get_sender(message);
    const std::string uuid = RequestedUuid(message);
    const char* profilePath = nullptr;
    const char* setting = nullptr;
    std::uint32_t flags = 0;
    const bool readable =
        !uuid.empty() && sd_bus_message_read(message, "os", &profilePath, &setting) >= 0 &&
        sd_bus_message_skip(message, "as") >= 0 && sd_bus_message_read(message, "u", &flags) >= 0;
    const auto& keys = dial->order_.profile.credentials;
    const SecretsRequest request{
        sender && dial->owner_ == sender,
        readable && uuid == dial->DialledUuid(),
        readable && dial->readingStoredSecrets_ && uuid == dial->order_.profile.uuid,
        dial->copy_.has_value(),
        keys && setting && keys->setting == setting,
        flags,
        dial->order_.profile.savedPassword};
    const SecretsAnswer answer = AnswerSecretsRequest(request);
    if (answer == SecretsAnswer::kPermissionDenied) {
      return sd_bus_reply_method_errorf(message, kPermissionDeniedError, "Not NetworkManager.");
    }
    if (answer == SecretsAnswer::kNothingToAdd) return ReplyNothingToAdd(message, setting);
    if (!request.forThisDial) {
      return sd_bus_reply_method_errorf(message, kNoSecretsError, "Not this dial's profile.");
    }
    dial->Report(DialStep::kAuthenticating);
    if (answer == SecretsAnswer::kNoSecrets) {
      return sd_bus_reply_method_errorf(message, kNoSecretsError, "Kept by another agent.");
    }
    dial->secretsRefused_ = true;
    return sd_bus_reply_method_errorf(message, kUserCanceledError, "No secrets for this dial.");
  }

  // NetworkManager takes an answer without any setting for "no secrets here" and asks
  // the next agent: the setting asked for is named, with nothing in it (a VPN's
  // secrets map, empty).
  static int ReplyNothingToAdd(sd_bus_message* request, const char* setting) {
    if (std::string_view(setting) == "vpn") {
      return sd_bus_reply_method_return(request, "a{sa{sv}}", 1, setting, 1, "secrets", "a{ss}", 0);
    }
    return sd_bus_reply_method_return(request, "a{sa{sv}}", 1, setting, 0);
  }

  static int OnNothingToDo(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "");
  }

  const DialOrder& order_;
  std::stop_token stop_;
  std::optional<NetworkManagerBus> bus_;
  std::string owner_;
  std::optional<ActivationCopy> copy_;
  std::string activePath_;
  // The last state of each active connection signalled before the activation's answer
  // named this dial's.
  std::map<std::string, std::pair<ActiveState, std::uint32_t>> earlyStates_;
  UniqueSlot stateSlot_;
  UniqueSlot ownerSlot_;
  UniqueSlot agentSlot_;
  UniqueSlot pluginSlot_;
  bool readingStoredSecrets_ = false;
  int matchesPending_ = 0;
  bool matchRefused_ = false;
  // The owners of the plugin names of this dial's VPN type seen while it is on.
  std::set<std::string, std::less<>> plugins_;
  std::optional<DialStep> reported_;
  std::optional<std::uint32_t> outcome_;
  bool secretsRefused_ = false;
  bool loginRefused_ = false;
};

// The threads of the dials; destroyed when the library unloads, which stops and joins
// every one still running.
struct DialThreads {
  std::mutex mutex;
  std::vector<std::jthread> threads;
};

DialThreads& RunningDials() {
  static DialThreads dials;
  return dials;
}

}  // namespace

std::uint32_t RunDial(const DialOrder& order) {
  return Dial(order, std::stop_token()).Run();
}

bool StartDial(const DialOrder& order) {
  auto owned = std::make_shared<DialOrder>(order);
  DialThreads& dials = RunningDials();
  std::lock_guard lock(dials.mutex);
  try {
    dials.threads.emplace_back([owned](std::stop_token stop) { Dial(*owned, stop).Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace nmras
