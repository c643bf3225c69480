#include "nmras/dial.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
// How often a waiting dial looks whether the library is being unloaded.
constexpr std::chrono::microseconds kStopCheckInterval = std::chrono::milliseconds(100);

// A fresh profile uuid (random, version 4).
std::string NewUuid() {
  sd_id128_t id;
  if (sd_id128_randomize(&id) < 0) return {};
  char text[SD_ID128_UUID_STRING_MAX];
  return sd_id128_to_uuid_string(id, text);
}

// The dial activates a copy of the profile when it carries what the profile does not: a
// user name of its own, or a password (the copy asks the dial for it, where the profile
// might use a stored one). Else the profile itself.
std::optional<ActivationCopy> CopyFor(const DialOrder& order) {
  const auto& keys = order.profile.credentials;
  if (!keys) return {};
  const bool ownUser = !order.userName.empty() && order.userName != order.profile.userName;
  const bool ownPassword = !order.password->empty() && keys->password.Present();
  if (!ownUser && !ownPassword) return {};
  return ActivationCopy{NewUuid(),
                        order.userName.empty() ? order.profile.userName : order.userName};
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
    copy_ = CopyFor(order_);
    if (copy_ && copy_->uuid.empty()) return Fail(kRasErrorNotEnoughMemory);
    const bool agent = RegisterAgent();
    Activate();
    while (!outcome_ && !stop_.stop_requested()) {
      const int processed = sd_bus_process(bus_->Raw(), nullptr);
      if (processed < 0 && processed != -EINTR) {
        Fail(kErrorDisconnection);
      } else if (processed == 0) {
        sd_bus_wait(bus_->Raw(), static_cast<std::uint64_t>(kStopCheckInterval.count()));
      }
    }
    if (agent && bus_->NetworkManagerOwner() == owner_) {
      bus_->Call({kAgentManagerPath, kAgentManagerInterface, "Unregister"});
    }
    return outcome_.value_or(kErrorUserDisconnection);
  }

  // Signals are matched before the activation starts, so none is missed.
  bool Listen() {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus_->Raw(), &slot, owner_.c_str(), nullptr, kActiveInterface,
                            "StateChanged", &Dial::OnStateChanged, this) < 0) {
      return false;
    }
    stateSlot_ = UniqueSlot(slot);
    if (sd_bus_match_signal(bus_->Raw(), &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", &Dial::OnOwnerChanged,
                            this) < 0) {
      return false;
    }
    ownerSlot_ = UniqueSlot(slot);
    if (order_.profile.credentials && order_.profile.credentials->setting == "vpn") {
      if (sd_bus_match_signal(bus_->Raw(), &slot, nullptr, kVpnPluginPath, kVpnPluginInterface,
                              "Failure", &Dial::OnPluginFailure, this) < 0) {
        return false;
      }
      pluginSlot_ = UniqueSlot(slot);
    }
    return true;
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

  void Activate() {
    CallResult activated = bus_->Activate(order_.profile, copy_);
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
  // The plugin's bus name is its own per activation, so the signal is matched by its path.
  static int OnPluginFailure(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* dial = static_cast<Dial*>(userdata);
    std::uint32_t failure = 0;
    if (!dial->outcome_ && sd_bus_message_read(message, "u", &failure) > 0 &&
        failure == kVpnLoginFailed) {
      dial->loginRefused_ = true;
    }
    return 0;
  }

  static int OnOwnerChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* dial = static_cast<Dial*>(userdata);
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) >= 0 &&
        std::strcmp(name, kNetworkManager) == 0 && dial->owner_ == oldOwner) {
      dial->Fail(kErrorDisconnection);
    }
    return 0;
  }

  // The password goes only to the NetworkManager that started this dial, only for the
  // profile dialled, and only once: a second request means the first answer was refused.
  // A request for another profile (NetworkManager asks every agent of the user) is left
  // to the other agents. One for this dial that it cannot answer is cancelled, so no
  // other agent is asked to show a dialog for it.
  static int OnGetSecrets(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* dial = static_cast<Dial*>(userdata);
    const char* sender = sd_bus_message_get_sender(message);
    if (!sender || dial->owner_ != sender) {
      return sd_bus_reply_method_errorf(message, kPermissionDeniedError, "Not NetworkManager.");
    }
    const std::string uuid = RequestedUuid(message);
    const char* profilePath = nullptr;
    const char* setting = nullptr;
    if (uuid.empty() || sd_bus_message_read(message, "os", &profilePath, &setting) < 0) {
      return sd_bus_reply_method_errorf(message, kNoSecretsError, "Unreadable request.");
    }
    if (uuid != dial->DialledUuid()) {
      return sd_bus_reply_method_errorf(message, kNoSecretsError, "Not this dial's profile.");
    }
    dial->Report(DialStep::kAuthenticating);
    const auto& keys = dial->order_.profile.credentials;
    if (dial->secretsGiven_ || dial->order_.password->empty() || !keys ||
        !keys->password.Present() || keys->setting != setting) {
      dial->secretsRefused_ = true;
      return sd_bus_reply_method_errorf(message, kUserCanceledError, "No secrets for this dial.");
    }
    dial->secretsGiven_ = true;
    return dial->ReplySecrets(message, *keys);
  }

  int ReplySecrets(sd_bus_message* request, const CredentialKeys& keys) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_return(request, &raw) < 0) return -ENOMEM;
    UniqueMessage reply(raw);
    const std::string setting(keys.setting);
    const std::string key(keys.password.key);
    const char* password = order_.password->c_str();
    int appended;
    if (keys.password.map.empty()) {
      appended = sd_bus_message_append(raw, "a{sa{sv}}", 1, setting.c_str(), 1, key.c_str(), "s",
                                       password);
    } else {
      appended = sd_bus_message_append(raw, "a{sa{sv}}", 1, setting.c_str(), 1,
                                       std::string(keys.password.map).c_str(), "a{ss}", 1,
                                       key.c_str(), password);
    }
    if (appended < 0) return appended;
    return sd_bus_send(nullptr, raw, nullptr);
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
  std::optional<DialStep> reported_;
  std::optional<std::uint32_t> outcome_;
  bool secretsGiven_ = false;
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
