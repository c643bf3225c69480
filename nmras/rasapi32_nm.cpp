// The Remote Access library for Linux: the eight ANSI entry points served from
// NetworkManager over the system D-Bus. The mapping itself lives in mapping.h; here each
// entry point checks its arguments as the platform's library does and answers from the
// bus. No bus or no NetworkManager answers as an empty phone book with no connections.
// Every front end (face.h) builds these same entry points; its ProcessFace() converts
// names between the program's ANSI code page and NetworkManager's UTF-8 and runs dials.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "nmras/bus.h"
#include "nmras/dial.h"
#include "nmras/face.h"
#include "nmras/handles.h"
#include "nmras/mapping.h"
#include "platform/library_abi.h"
#include "platform/memory.h"
#include "ras/library_records.h"
#include "ras/rasapi.h"

namespace nmras {
namespace {

// The active connections with their names in the ANSI code page; one whose name does
// not fit a record is left out, as the entries are.
std::vector<ActiveConnection> ListedConnections() {
  auto bus = NetworkManagerBus::Open();
  std::optional<std::vector<ActiveConnection>> connections;
  if (bus) connections = bus->ActiveConnections();
  std::vector<ActiveConnection> listed;
  for (ActiveConnection& connection : connections.value_or(std::vector<ActiveConnection>{})) {
    if (auto name = ListedName(ProcessFace(), connection.id)) {
      connection.id = std::move(*name);
      listed.push_back(std::move(connection));
    }
  }
  return listed;
}

// The profile a record's entry name stands for. Only a name the ANSI code page holds
// whole is one: a '?' of the conversion never stands for another profile.
std::optional<Profile> FindProfile(NetworkManagerBus& bus,
                                   const char (&entryName)[RAS_MaxEntryName + 1]) {
  const std::string_view ansiName = FieldText(entryName);
  auto profile = bus.FindProfile(ProcessFace().ToUtf8(ansiName));
  if (profile && DialableName(ProcessFace(), profile->id) != ansiName) return {};
  return profile;
}

std::optional<Profile> FindProfile(const char (&entryName)[RAS_MaxEntryName + 1]) {
  auto bus = NetworkManagerBus::Open();
  if (!bus) return {};
  return FindProfile(*bus, entryName);
}

}  // namespace
}  // namespace nmras

using namespace nmras;

RZ_EXPORT std::uint32_t RZ_STDCALL RasEnumConnectionsA(RASCONNA* lprasconn, std::uint32_t* lpcb,
                                                       std::uint32_t* lpcConnections) {
  return GuardedEntryPoint([&] {
    if (!lpcb || !lpcConnections) return kRasErrorInvalidParameter;
    if (lprasconn && lprasconn->dwSize != sizeof(RASCONNA)) return ERROR_INVALID_SIZE;
    return FillRecords(lprasconn, lpcb, lpcConnections, ListedConnections(),
                       [](RASCONNA& record, const ActiveConnection& connection) {
                         record.hrasconn = ConnectionHandles::Process().HandleOf(connection.path);
                         SetRecordField(record.szEntryName, connection.id);
                         SetRecordField(record.szDeviceType, DeviceTypeOf(connection.type));
                         SetRecordField(record.szDeviceName, connection.interfaceName);
                       });
  });
}

RZ_EXPORT std::uint32_t RZ_STDCALL RasHangUpA(HRASCONN hrasconn) {
  return GuardedEntryPoint([&] {
    auto path = ConnectionHandles::Process().PathOf(hrasconn);
    if (!path) return kRasErrorInvalidHandle;
    auto bus = NetworkManagerBus::Open();
    return bus && bus->Deactivate(*path) ? RAS_SUCCESS : kRasErrorInvalidHandle;
  });
}

RZ_EXPORT std::uint32_t RZ_STDCALL RasGetConnectStatusA(HRASCONN hrasconn,
                                                        RASCONNSTATUSA* lprasconnstatus) {
  return GuardedEntryPoint([&] {
    if (!lprasconnstatus) return kRasErrorInvalidParameter;
    if (lprasconnstatus->dwSize != kRasConnStatusSize) return ERROR_INVALID_SIZE;
    auto path = ConnectionHandles::Process().PathOf(hrasconn);
    if (!path) return kRasErrorInvalidHandle;
    auto bus = NetworkManagerBus::Open();
    std::optional<ActiveConnection> active;
    if (bus) active = bus->ReadActiveConnection(*path);
    if (!active) return kRasErrorInvalidHandle;
    lprasconnstatus->rasconnstate = ConnectStatusOf(active->state);
    lprasconnstatus->dwError = 0;
    SetRecordField(lprasconnstatus->szDeviceType, DeviceTypeOf(active->type));
    SetRecordField(lprasconnstatus->szDeviceName, active->interfaceName);
    return RAS_SUCCESS;
  });
}

RZ_EXPORT std::uint32_t RZ_STDCALL RasEnumEntriesA(const char* reserved,
                                                   const char* /*lpszPhonebook*/,
                                                   RASENTRYNAMEA* lprasentryname,
                                                   std::uint32_t* lpcb, std::uint32_t* lpcEntries) {
  return GuardedEntryPoint([&] {
    if (reserved || !lpcb || !lpcEntries) return kRasErrorInvalidParameter;
    if (lprasentryname && lprasentryname->dwSize != sizeof(RASENTRYNAMEA)) {
      return ERROR_INVALID_SIZE;
    }
    auto bus = NetworkManagerBus::Open();
    std::optional<std::vector<Profile>> profiles;
    if (bus) profiles = bus->Profiles();
    std::vector<std::string> names;
    for (const Profile& profile : profiles.value_or(std::vector<Profile>{})) {
      if (auto name = ListedName(ProcessFace(), profile.id)) names.push_back(std::move(*name));
    }
    return FillRecords(lprasentryname, lpcb, lpcEntries, names,
                       [](RASENTRYNAMEA& record, const std::string& name) {
                         SetRecordField(record.szEntryName, name);
                       });
  });
}

RZ_EXPORT std::uint32_t RZ_STDCALL RasGetEntryDialParamsA(const char* /*lpszPhonebook*/,
                                                          RASDIALPARAMSA* lprasdialparams,
                                                          std::int32_t* lpfPassword) {
  return GuardedEntryPoint([&] {
    if (!lprasdialparams || !lpfPassword) return kRasErrorInvalidParameter;
    if (lprasdialparams->dwSize != kRasDialParamsSize) return ERROR_INVALID_SIZE;
    auto bus = NetworkManagerBus::Open();
    if (!bus) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    auto profile = FindProfile(*bus, lprasdialparams->szEntryName);
    if (!profile) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // A user name or password the record cannot hold is not given at all: a cut one
    // would be another.
    std::string userName = ProcessFace().ToAnsi(profile->userName);
    if (userName.size() > RAS_MaxUserName) userName.clear();
    SetRecordField(lprasdialparams->szUserName, userName);
    plat::Wiped<std::string> password;
    if (auto stored = bus->StoredPassword(*profile)) {
      if (!ProcessFace().TryToAnsi(**stored, *password) || password->size() > RAS_MaxPassword) {
        password->clear();
      }
    }
    SetRecordField(lprasdialparams->szPassword, *password);
    *lpfPassword = password->empty() ? 0 : 1;
    return RAS_SUCCESS;
  });
}

RZ_EXPORT std::uint32_t RZ_STDCALL RasGetErrorStringA(std::uint32_t uErrorValue,
                                                      char* lpszErrorString,
                                                      std::uint32_t cBufSize) {
  return GuardedEntryPoint([&] {
    if (!lpszErrorString) return kRasErrorInvalidParameter;
    const std::string text = ErrorText(uErrorValue);
    if (cBufSize <= text.size()) return ERROR_BUFFER_TOO_SMALL;
    std::memcpy(lpszErrorString, text.c_str(), text.size() + 1);
    return RAS_SUCCESS;
  });
}

RZ_EXPORT std::uint32_t RZ_STDCALL RasDialA(RASDIALEXTENSIONS* /*lpRasDialExtensions*/,
                                            const char* /*lpszPhonebook*/,
                                            RASDIALPARAMSA* lpRasDialParams,
                                            std::uint32_t dwNotifierType, void* lpvNotifier,
                                            HRASCONN* lphRasConn) {
  return GuardedEntryPoint([&]() -> std::uint32_t {
    if (!lpRasDialParams || !lphRasConn) return kRasErrorInvalidParameter;
    if (lpRasDialParams->dwSize != kRasDialParamsSize) return ERROR_INVALID_SIZE;
    if (dwNotifierType != RAS_NOTIFIER_RASDIALFUNC) return kRasErrorInvalidParameter;
    auto profile = FindProfile(lpRasDialParams->szEntryName);
    if (!profile) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    const Face& face = ProcessFace();
    DialOrder order{std::move(*profile), face.ToUtf8(FieldText(lpRasDialParams->szUserName)),
                    plat::Wiped<std::string>(face.ToUtf8(FieldText(lpRasDialParams->szPassword))),
                    reinterpret_cast<RasDialFunc>(lpvNotifier),
                    ConnectionHandles::Process().Reserve()};
    *lphRasConn = order.handle;
    if (!order.notifier) return RunDial(order);  // no notifier: the call waits for the outcome
    return face.StartDial(order) ? RAS_SUCCESS : kRasErrorNotEnoughMemory;
  });
}

// Profiles are NetworkManager's; this library never changes one, so credentials are
// offered per dial instead of stored.
RZ_EXPORT std::uint32_t RZ_STDCALL RasSetEntryDialParamsA(const char* /*lpszPhonebook*/,
                                                          RASDIALPARAMSA* lprasdialparams,
                                                          std::int32_t /*fRemovePassword*/) {
  return GuardedEntryPoint([&] {
    if (!lprasdialparams) return kRasErrorInvalidParameter;
    if (lprasdialparams->dwSize != kRasDialParamsSize) return ERROR_INVALID_SIZE;
    if (!FindProfile(lprasdialparams->szEntryName)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    return ERROR_CANNOT_WRITE_PHONEBOOK;
  });
}

// The exports have exactly the types the program binds them with.
static_assert(std::is_same_v<decltype(&RasEnumConnectionsA), RasEnumConnectionsA_t>);
static_assert(std::is_same_v<decltype(&RasHangUpA), RasHangUpA_t>);
static_assert(std::is_same_v<decltype(&RasGetConnectStatusA), RasGetConnectStatusA_t>);
static_assert(std::is_same_v<decltype(&RasEnumEntriesA), RasEnumEntriesA_t>);
static_assert(std::is_same_v<decltype(&RasGetEntryDialParamsA), RasGetEntryDialParamsA_t>);
static_assert(std::is_same_v<decltype(&RasGetErrorStringA), RasGetErrorStringA_t>);
static_assert(std::is_same_v<decltype(&RasDialA), RasDialA_t>);
static_assert(std::is_same_v<decltype(&RasSetEntryDialParamsA), RasSetEntryDialParamsA_t>);
