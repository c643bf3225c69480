// NetworkManager's D-Bus interface as the library needs it, over libsystemd's sd-bus: one
// system-bus connection per owner, every call bounded by kBusTimeout (the connection's
// own greeting included). A call that fails gives nothing; what a caller makes of that is
// the mapping's business. A signal that lands while a call waits does not cost its
// answer: the wait goes on to the same deadline.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nmras/mapping.h"
#include "platform/memory.h"
#include "platform/unique_resource.h"

namespace nmras {

// No call waits longer for NetworkManager (or the bus) than this.
inline constexpr std::chrono::milliseconds kBusTimeout{2000};

inline constexpr char kNetworkManager[] = "org.freedesktop.NetworkManager";
inline constexpr char kActiveInterface[] = "org.freedesktop.NetworkManager.Connection.Active";

// A remote-access connection profile: what the entries, the dial and the stored
// credentials need.
struct Profile {
  std::string path;
  std::string id;    // UTF-8
  std::string uuid;  // what NetworkManager names the profile by in a secrets request
  std::optional<CredentialKeys> credentials;
  std::string userName;              // UTF-8; empty when the profile holds none
  bool systemHoldsPassword = false;  // see SystemHoldsPassword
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
  static bool Close(sd_bus* bus) {
    sd_bus_flush_close_unref(bus);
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
// up, holding the dialled user name and asking the dial for the password.
struct ActivationCopy {
  std::string uuid;      // the copy's own
  std::string userName;  // UTF-8
};

class NetworkManagerBus {
 public:
  // The system bus (DBUS_SYSTEM_BUS_ADDRESS when set); nothing when there is none.
  static std::optional<NetworkManagerBus> Open();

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
  // The password NetworkManager gives this caller for a profile, if any.
  std::optional<plat::Wiped<std::string>> StoredPassword(const Profile& profile);
  // Starts activating a profile, or a copy of it; the reply's first value is the active
  // connection's path.
  CallResult Activate(const Profile& profile, const std::optional<ActivationCopy>& copy);
  bool Deactivate(const std::string& activePath);
  // The unique bus name NetworkManager answers under; empty when it is not there.
  std::string NetworkManagerOwner();

  // One method call, and several sent at once, their answers in the calls' order; each
  // waits at most kBusTimeout. While they wait, the connection's other messages (signals,
  // calls to its objects) are dispatched.
  CallResult Call(MethodCall call);
  std::vector<CallResult> CallEach(const std::vector<MethodCall>& calls);

 private:
  explicit NetworkManagerBus(sd_bus* bus) : bus_(bus) {}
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

  UniqueBus bus_;
};

// Walks a settings map (a{sa{sv}}) at the message's read position, calling visit(setting,
// key, text) for each text value and, for a string map value, visit(setting,
// "key.entry", text) for each of its entries; other values are skipped. False when the
// message is not such a map.
bool ReadSettings(
    sd_bus_message* message,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& visit);

// Appends a dial's copy of a profile: its settings (GetSettings' answer, at the read
// position) with the copy's uuid, its user name, and the password's flags set to "not
// saved", so that NetworkManager asks the dial's agent for it. A negative errno on failure.
int AppendProfileCopy(sd_bus_message* target, sd_bus_message* settings, const Profile& profile,
                      const ActivationCopy& copy);

}  // namespace nmras
