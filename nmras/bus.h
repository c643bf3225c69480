// NetworkManager's D-Bus interface as the library needs it, over libsystemd's sd-bus: one
// system-bus connection for the process's entry points (ProcessBus) and one per dial,
// every wait bounded by kBusTimeout from the socket's connect on (authentication and the
// greeting included). A call that fails gives nothing; what a caller makes of that is the
// mapping's business. A signal that lands while a call waits does not cost its answer:
// the wait goes on to the same deadline.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nmras/mapping.h"
#include "platform/memory.h"
#include "platform/unique_resource.h"

namespace nmras {

// No entry point waits longer for NetworkManager (or the bus) than this, its connection's
// start included; nor does any single call of a dial.
inline constexpr std::chrono::milliseconds kBusTimeout{2000};
using BusClock = std::chrono::steady_clock;

inline constexpr char kNetworkManager[] = "org.freedesktop.NetworkManager";
inline constexpr char kActiveInterface[] = "org.freedesktop.NetworkManager.Connection.Active";

// A remote-access connection profile: what the entries, the dial and the stored
// credentials need.
struct Profile {
  std::string path;
  std::string id;    // UTF-8
  std::string uuid;  // what NetworkManager names the profile by in a secrets request
  std::optional<CredentialKeys> credentials;
  std::string userName;          // UTF-8; empty when the profile holds none
  std::string serviceType = {};  // a VPN's plugin (vpn.service-type)
  SavedPassword savedPassword = SavedPassword::kNone;
  // Whether a dial's copy would need a secret agent (CopyNeedsAgent), when the dial
  // brings a password of its own and when it does not.
  bool copyNeedsAgent = false;
  bool copyWithoutPasswordNeedsAgent = false;
  bool storesSecrets = false;  // see StoresSecrets
};

// An active connection.
struct ActiveConnection {
  std::string path;
  std::string id;  // UTF-8
  std::string type;
  std::string profilePath;
  std::string interfaceName;  // of its first device; empty when it has none
  ActiveState state = ActiveState::kUnknown;
};

struct BusClosePolicy : plat::NullMeansNone<sd_bus*> {
  // Flushing waits for the connection to be running, without bound: one still starting
  // (a bus that never answered) is only closed.
  static bool Close(sd_bus* bus) {
    if (sd_bus_is_ready(bus) > 0) {
      sd_bus_flush_close_unref(bus);
    } else {
      sd_bus_close_unref(bus);
    }
    return true;
  }
};
struct MessageClosePolicy : plat::NullMeansNone<sd_bus_message*> {
  static bool Close(sd_bus_message* message) {
    sd_bus_message_unref(message);
    return true;
  }
};
struct SlotClosePolicy : plat::NullMeansNone<sd_bus_slot*> {
  static bool Close(sd_bus_slot* slot) {
    sd_bus_slot_unref(slot);
    return true;
  }
};
using UniqueBus = plat::UniqueResource<BusClosePolicy>;
using UniqueMessage = plat::UniqueResource<MessageClosePolicy>;
using UniqueSlot = plat::UniqueResource<SlotClosePolicy>;

// The outcome of a call: its reply, or the D-Bus error name it failed with and the
// system's code beside it (errno; 0 when the error carries none).
struct CallResult {
  UniqueMessage reply;
  std::string errorName;
  int systemCode = 0;
  explicit operator bool() const { return reply.Valid(); }
};

// A method call to send.
struct MethodCall {
  std::string path;
  const char* interface;
  const char* member;
  std::function<int(sd_bus_message*)> append = {};
  const char* destination = kNetworkManager;
};

// What a dial activates: the profile itself, or a copy of it that lives only while it is
// up, holding the dialled user name and password beside every secret NetworkManager keeps
// for the profile, so that no secret agent is asked for it.
struct ActivationCopy {
  std::string uuid;      // the copy's own
  std::string userName;  // UTF-8; empty: the profile's, whatever it is
  // UTF-8; empty: the profile's own password, as NetworkManager keeps it
  plat::Wiped<std::string> password;
  // The user the copy belongs to alone ("user:<name>" in connection.permissions); empty
  // for root's copy, which is the system's as the profile is.
  std::string owner;
};

class NetworkManagerBus {
 public:
  // The system bus (DBUS_SYSTEM_BUS_ADDRESS when set), connected, authenticated and
  // greeted by the deadline; nothing when there is none or it did not answer in time.
  static std::optional<NetworkManagerBus> Open(BusClock::time_point deadline = BusClock::now() +
                                                                               kBusTimeout);

  sd_bus* Raw() const { return bus_.Get(); }

  // The remote-access profiles (IsRemoteAccess) in NetworkManager's order, but the
  // copies a dial made (volatile profiles); nothing when NetworkManager does not answer.
  // A profile removed while they are read is left out.
  std::optional<std::vector<Profile>> Profiles();
  // The first profile whose name (UTF-8) is `name`.
  std::optional<Profile> FindProfile(std::string_view name);
  // The remote-access connections (IsRemoteAccessType); nothing when NetworkManager does
  // not answer.
  std::optional<std::vector<ActiveConnection>> ActiveConnections();
  std::optional<ActiveConnection> ReadActiveConnection(const std::string& path);
  // The secrets NetworkManager keeps for the profile's credential setting (GetSecrets,
  // the reply marked sensitive); an error when this caller may not read them.
  CallResult StoredSecrets(const Profile& profile);
  // Starts activating a profile, or a copy of it with the stored secrets (StoredSecrets'
  // reply); the reply's first value is the active connection's path.
  CallResult Activate(const Profile& profile, const std::optional<ActivationCopy>& copy,
                      sd_bus_message* secrets = nullptr);
  bool Deactivate(const std::string& activePath);
  // The unique bus name NetworkManager answers under; empty when it is not there.
  std::string NetworkManagerOwner();

  // One method call, and several sent at once, their answers in the calls' order. They
  // wait until the bound's deadline, or without one at most kBusTimeout; one still
  // unanswered then fails with NoReply. While they wait, the connection's other messages
  // (signals, calls to its objects) are dispatched.
  CallResult Call(MethodCall call);
  std::vector<CallResult> CallEach(const std::vector<MethodCall>& calls);

 private:
  friend class ProcessBus;
  explicit NetworkManagerBus(sd_bus* bus) : bus_(bus) {}
  // Every call from now on ends by the deadline (an entry point's), or, given none, each
  // by kBusTimeout after it starts.
  void BoundBy(std::optional<BusClock::time_point> deadline) { bound_ = deadline; }
  // Whether the connection is still up: what it has received meanwhile (replies too late
  // for their calls, its end) is taken in first.
  bool StillOpen();
  std::optional<std::vector<Profile>> ReadProfiles(const std::vector<std::string>& paths);
  // The active connections at these paths, or only the remote-access ones among them;
  // nothing when NetworkManager does not answer.
  std::optional<std::vector<ActiveConnection>> ReadActiveConnections(
      const std::vector<std::string>& paths, bool remoteAccessOnly);
  // Keeps the remote-access connections (and their devices, index for index); false
  // when NetworkManager does not answer.
  bool KeepRemoteAccess(std::vector<ActiveConnection>& connections,
                        std::vector<std::string>& devices);
  CallResult Property(const std::string& path, const char* interface, const char* name);
  // Processes and waits until `done` holds: 0, or -ETIMEDOUT at the deadline, or the
  // connection's failure (a negative errno). Interrupted waits are waited again.
  int WaitUntil(BusClock::time_point deadline, const std::function<bool()>& done);

  UniqueBus bus_;
  std::optional<BusClock::time_point> bound_;
};

// The process's connection for the entry points, held for one entry point: opened at
// first use and kept for the next, one entry point at a time (they may be called from any
// thread, and an sd-bus connection is not thread-safe), every wait of the entry point
// ending kBusTimeout after its turn began. A connection that has gone down, or that a
// parent process opened before a fork, is replaced by a new one. Empty when there is no
// bus or it did not answer in time.
class ProcessBus {
 public:
  ProcessBus();
  ~ProcessBus();
  ProcessBus(const ProcessBus&) = delete;
  ProcessBus& operator=(const ProcessBus&) = delete;

  explicit operator bool() const { return bus_ != nullptr; }
  NetworkManagerBus* operator->() const { return bus_; }
  NetworkManagerBus& operator*() const { return *bus_; }

 private:
  std::unique_lock<std::mutex> turn_;
  NetworkManagerBus* bus_ = nullptr;
};

// Walks a settings map (a{sa{sv}}) at the message's read position, calling visit(setting,
// key, text) for each text value and, for a string map value, visit(setting,
// "key.entry", text) for each of its entries; other values are skipped. False when the
// message is not such a map.
bool ReadSettings(
    sd_bus_message* message,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& visit);

// Appends a dial's copy of a profile: its settings (GetSettings' answer, at the read
// position) with the copy's uuid and owner, the dialled user name, the stored secrets
// (GetSecrets' answer, at its read position; none when null) and the dialled password as
// a secret NetworkManager keeps (flags 0: the copy is volatile, so it stays in
// NetworkManager's memory and goes with the copy). The target is marked sensitive, so
// libsystemd wipes it when it frees it. A negative errno on failure.
int AppendProfileCopy(sd_bus_message* target, sd_bus_message* settings, sd_bus_message* secrets,
                      const Profile& profile, const ActivationCopy& copy);

}  // namespace nmras
