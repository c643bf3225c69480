// NetworkManager's D-Bus interface as the library needs it, over libsystemd's sd-bus: one
// system-bus connection per owner, every call bounded by kBusTimeout. A call that fails
// gives nothing; what a caller makes of that is the mapping's business.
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

// A connection profile: what the entries, the dial and the stored credentials need.
struct Profile {
  std::string path;
  std::string id;  // UTF-8
  std::optional<CredentialKeys> credentials;
  std::string userName;  // UTF-8; empty when the profile holds none
};

// An active connection.
struct ActiveConnection {
  std::string path;
  std::string id;  // UTF-8
  std::string type;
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

// The outcome of a call: its reply, or the D-Bus error name it failed with.
struct CallResult {
  UniqueMessage reply;
  std::string errorName;
  explicit operator bool() const { return reply.Valid(); }
};

class NetworkManagerBus {
 public:
  // The system bus (DBUS_SYSTEM_BUS_ADDRESS when set); nothing when there is none.
  static std::optional<NetworkManagerBus> Open();

  sd_bus* Raw() const { return bus_.Get(); }

  // The profiles in NetworkManager's order, those that take part (TakesPart); nothing
  // when NetworkManager does not answer. A profile removed while they are read is left out.
  std::optional<std::vector<Profile>> Profiles();
  // The first profile whose name is `ansiName` (see DialableName).
  std::optional<Profile> FindProfile(std::string_view ansiName);
  // The active connections that take part (TakesPart); nothing when NetworkManager does
  // not answer.
  std::optional<std::vector<ActiveConnection>> ActiveConnections();
  std::optional<ActiveConnection> ReadActiveConnection(const std::string& path);
  // The password NetworkManager gives this caller for a profile, if any.
  std::optional<plat::Wiped<std::string>> StoredPassword(const Profile& profile);
  // Starts activating a profile; the reply holds the active connection's path.
  CallResult Activate(const std::string& profilePath);
  bool Deactivate(const std::string& activePath);
  // The unique bus name NetworkManager answers under; empty when it is not there.
  std::string NetworkManagerOwner();

  // A method call to NetworkManager, or to `destination` when given.
  CallResult Call(const char* path, const char* interface, const char* member,
                  const std::function<int(sd_bus_message*)>& append = {},
                  const char* destination = kNetworkManager);

 private:
  explicit NetworkManagerBus(sd_bus* bus) : bus_(bus) {}
  std::optional<Profile> ReadProfile(const std::string& path, bool& timedOut);
  UniqueMessage Property(const char* path, const char* interface, const char* name);

  UniqueBus bus_;
};

// Walks a settings map (a{sa{sv}}) at the message's read position, calling visit(setting,
// key, text) for each text value and, for a string map value, visit(setting,
// "key.entry", text) for each of its entries; other values are skipped. False when the
// message is not such a map.
bool ReadSettings(
    sd_bus_message* message,
    const std::function<void(std::string_view, std::string_view, std::string_view)>& visit);

}  // namespace nmras
