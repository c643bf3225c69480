// The stand-in Remote Access library: the eight ANSI entry points over a phone book
// (rasphone.pbk) and a connection list (rasconn.txt) in its folder.
//
// Build variants for tests leave entry points out:
//   RZ_STANDIN_WITHOUT_UNUSED       RasGetConnectStatusA, RasGetErrorStringA and
//                                   RasSetEntryDialParamsA
//   RZ_STANDIN_WITHOUT_ENUM_ENTRIES RasEnumEntriesA
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/memory.h"
#include "platform/text.h"
#include "ras/library_records.h"
#include "ras/rasapi.h"
#include "standin/rasapi32/connections.h"
#include "standin/rasapi32/phonebook.h"
#include "standin/rasapi32/standin_os.h"

namespace standin {
namespace {

constexpr char kPhoneBookFileName[] = "rasphone.pbk";
constexpr char kDeviceType[] = "modem";
constexpr char kDeviceName[] = "Stand-in modem";
// A dial ended because the library is being unloaded (ERROR_USER_DISCONNECTION).
constexpr std::uint32_t kErrorUserDisconnection = 631;
// The connection list cannot be read or written: reported like a phone book that
// cannot be opened.
constexpr std::uint32_t kErrorConnectionList = ERROR_CANNOT_OPEN_PHONEBOOK;
constexpr std::size_t kMaxFieldBytes = RAS_MaxEntryName;  // every text field holds 256 bytes

// The states a dial reports before RASCS_Connected, in order.
constexpr RASCONNSTATE kDialProgress[] = {
    RASCS_OpenPort,        RASCS_PortOpened,          RASCS_ConnectDevice,
    RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
    RASCS_Authenticated};

std::string Utf8ToAnsi(std::string_view utf8) {
  return plat::UnicodeToAnsi(plat::Utf8ToUtf16(utf8));
}

// A phone-book entry as it crosses the library boundary: texts in the ANSI code page.
struct AnsiEntry {
  std::string utf8Name;  // as rasconn.txt records it
  std::string name;
  std::string userName;
  plat::Wiped<std::optional<std::string>> password;
  bool passwordSaved;
  DialBehaviour dial;
  std::uint32_t errorCode;
  std::uint32_t stepMs;
  Misbehaviour misbehaviour;

  AnsiEntry(const AnsiEntry&) = default;
  explicit AnsiEntry(const PhoneBookEntry& entry)
      : utf8Name(entry.name),
        name(Utf8ToAnsi(entry.name)),
        userName(Utf8ToAnsi(entry.userName)),
        passwordSaved(entry.passwordSaved && entry.password.has_value()),
        dial(entry.dial),
        errorCode(entry.errorCode),
        stepMs(entry.stepMs),
        misbehaviour(entry.misbehaviour) {
    if (entry.password) *password = Utf8ToAnsi(*entry.password);
  }

  // The saved password; empty when there is none.
  std::string_view Password() const {
    return password->has_value() ? std::string_view(**password) : std::string_view();
  }

  // The real service has no longer texts; such an entry is left out of the phone book.
  bool FitsRecords() const {
    return name.size() <= kMaxFieldBytes && userName.size() <= kMaxFieldBytes &&
           Password().size() <= kMaxFieldBytes;
  }
};

using PhoneBook = std::vector<AnsiEntry>;

// The phone book at the given ANSI path, or rasphone.pbk in the library's folder when
// null. A missing file is an empty phone book; nothing when it cannot be read.
std::optional<PhoneBook> LoadPhoneBook(const char* ansiPath) {
  std::filesystem::path path = ansiPath ? std::filesystem::path(plat::AnsiToUnicode(ansiPath))
                                        : DataFolder() / kPhoneBookFileName;
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return PhoneBook{};
  if (error || status.type() != std::filesystem::file_type::regular) return {};
  // Read without iostreams, whose locale set-up would double a short run's memory.
  std::optional<std::string> content = LockedFile::OpenForReading(path).ReadAll();
  if (!content) return {};
  const plat::Wiped<std::string> text(std::move(*content));
  std::vector<PhoneBookEntry> parsed = ParsePhoneBook(*text);
  PhoneBook book;
  for (auto& entry : parsed) {
    AnsiEntry ansi(entry);
    if (ansi.FitsRecords()) book.push_back(ansi);
    plat::SecureWipe(entry.password);
  }
  return book;
}

volatile bool keepRecursing = true;  // volatile: the compiler cannot see the end coming

// Calls itself until the stack runs out; the frame's bytes make every call take stack.
[[gnu::noinline]] int RecurseUntilTheStackOverflows(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return keepRecursing ? RecurseUntilTheStackOverflows(depth + 1) + frame[0] : 0;
}

bool Names(const std::optional<PhoneBook>& book, Misbehaviour misbehaviour) {
  return book && std::any_of(book->begin(), book->end(), [&](const AnsiEntry& entry) {
           return entry.misbehaviour == misbehaviour;
         });
}

// How long the slow switch sleeps: longer than a second, the old freeze watch's tick.
constexpr std::uint32_t kSlowCallMs = 3000;

// Acts out a test switch of the phone book, when one of its entries names it.
void Misbehave(const std::optional<PhoneBook>& book, Misbehaviour misbehaviour) {
  if (!Names(book, misbehaviour)) return;
  if (misbehaviour == Misbehaviour::kFaultInEnumEntries) {
    // An address no process maps (Windows never maps the first 64 KiB), written as a
    // faulty library would; volatile, so the compiler neither sees nor drops the store.
    volatile int* volatile unmapped = reinterpret_cast<volatile int*>(std::uintptr_t{16});
    *unmapped = 1;
  } else if (misbehaviour == Misbehaviour::kOverflowInEnumEntries) {
    RecurseUntilTheStackOverflows(0);
  } else {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

const AnsiEntry* FindEntry(const PhoneBook& book, std::string_view name) {
  auto it = std::find_if(book.begin(), book.end(), [&](const auto& e) { return e.name == name; });
  return it == book.end() ? nullptr : &*it;
}

// What a successful enumeration leaves in the bytes of the buffer beyond its records.
constexpr unsigned char kBeyondTheRecords = 0xA5;

// FillRecords, and on success every byte the caller said the buffer holds written, as a
// library that uses the whole buffer may: a buffer shorter than its stated size shows at
// once.
template <typename Record, typename Item, typename Fill>
std::uint32_t FillWholeBuffer(Record* records, std::uint32_t* byteCount, std::uint32_t* count,
                              const std::vector<Item>& items, Fill fill) {
  const std::uint32_t offered = byteCount ? *byteCount : 0;
  const std::uint32_t result = FillRecords(records, byteCount, count, items, fill);
  if (result == RAS_SUCCESS) {
    std::memset(reinterpret_cast<unsigned char*>(records) + *byteCount, kBeyondTheRecords,
                offered - *byteCount);
  }
  return result;
}

HRASCONN AsHandle(std::uintptr_t handle) {
  return reinterpret_cast<HRASCONN>(handle);
}
std::uintptr_t FromHandle(HRASCONN handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// The active connections whose names fit a record, with names in the ANSI code page.
std::optional<std::vector<Connection>> ListAnsiConnections() {
  auto connections = ConnectionStore(DataFolder()).List();
  if (!connections) return {};
  std::vector<Connection> listed;
  for (const auto& connection : *connections) {
    std::string name = Utf8ToAnsi(connection.entryName);
    if (name.size() <= kMaxFieldBytes) listed.push_back({connection.handle, std::move(name)});
  }
  return listed;
}

// One dial, from RasDialA to its last notification; its secrets are wiped at the end.
struct DialJob {
  std::filesystem::path folder;
  AnsiEntry entry;
  plat::Wiped<std::string> dialledUserName;
  plat::Wiped<std::string> dialledPassword;
  std::uintptr_t handle;
  RasDialFunc notifier;  // null: a synchronous dial, nothing to report

  void Notify(RASCONNSTATE state, std::uint32_t error) const {
    if (notifier) notifier(WM_RASDIALEVENT, state, error);
  }

  // Where the dial fails, and with which code; nothing when it connects.
  std::optional<std::pair<RASCONNSTATE, std::uint32_t>> PlannedFailure() const {
    if (entry.dial == DialBehaviour::kError) return {{RASCS_ConnectDevice, entry.errorCode}};
    bool credentialsMatch =
        *dialledUserName == entry.userName && *dialledPassword == entry.Password();
    if (entry.dial == DialBehaviour::kAuth && !credentialsMatch) {
      return {{RASCS_Authenticate, ERROR_AUTHENTICATION_FAILURE}};
    }
    return {};
  }

  // Reports each state after a pause; the result is the dial's outcome code.
  std::uint32_t Run() const {
    auto failure = PlannedFailure();
    bool first = true;
    auto report = [&](RASCONNSTATE state, std::uint32_t error) {
      if (!first && !PauseDial(entry.stepMs)) return false;
      first = false;
      Notify(state, error);
      return true;
    };
    for (RASCONNSTATE state : kDialProgress) {
      bool failsHere = failure && failure->first == state;
      if (!report(state, failsHere ? failure->second : 0)) return kErrorUserDisconnection;
      if (failsHere) return failure->second;
    }
    // The connection is listed before it is reported, so a caller that sees
    // RASCS_Connected finds it among the active connections.
    if (!ConnectionStore(folder).Add({handle, entry.utf8Name})) {
      Notify(RASCS_Authenticated, kErrorConnectionList);
      return kErrorConnectionList;
    }
    return report(RASCS_Connected, 0) ? RAS_SUCCESS : kErrorUserDisconnection;
  }
};

}  // namespace
}  // namespace standin

using namespace standin;

RZ_EXPORT std::uint32_t RZ_STDCALL RasEnumConnectionsA(RASCONNA* lprasconn, std::uint32_t* lpcb,
                                                       std::uint32_t* lpcConnections) {
  return GuardedEntryPoint([&] {
    Misbehave(LoadPhoneBook(nullptr), Misbehaviour::kHangInEnumConnections);
    auto connections = ListAnsiConnections();
    if (!connections) return kErrorConnectionList;
    return FillWholeBuffer(lprasconn, lpcb, lpcConnections, *connections,
                           [](RASCONNA& record, const Connection& connection) {
                             record.hrasconn = AsHandle(connection.handle);
                             SetRecordField(record.szEntryName, connection.entryName);
                             SetRecordField(record.szDeviceType, kDeviceType);
                             SetRecordField(record.szDeviceName, kDeviceName);
                           });
  });
}

RZ_EXPORT std::uint32_t RZ_STDCALL RasHangUpA(HRASCONN hrasconn) {
  return GuardedEntryPoint([&] {
    switch (ConnectionStore(DataFolder()).Remove(FromHandle(hrasconn))) {
      case ConnectionStore::RemoveResult::kRemoved:
        return RAS_SUCCESS;
      case ConnectionStore::RemoveResult::kNotFound:
        return kRasErrorInvalidHandle;
      case ConnectionStore::RemoveResult::kFailed:
        break;
    }
    return kErrorConnectionList;
  });
}

#if !defined(RZ_STANDIN_WITHOUT_UNUSED)
RZ_EXPORT std::uint32_t RZ_STDCALL RasGetConnectStatusA(HRASCONN hrasconn,
                                                        RASCONNSTATUSA* lprasconnstatus) {
  return GuardedEntryPoint([&] {
    if (!lprasconnstatus) return kRasErrorInvalidParameter;
    if (lprasconnstatus->dwSize != kRasConnStatusSize) return ERROR_INVALID_SIZE;
    auto connections = ListAnsiConnections();
    if (!connections) return kErrorConnectionList;
    bool active = std::any_of(connections->begin(), connections->end(),
                              [&](const auto& c) { return c.handle == FromHandle(hrasconn); });
    if (!active) return kRasErrorInvalidHandle;
    lprasconnstatus->rasconnstate = RASCS_Connected;
    lprasconnstatus->dwError = 0;
    SetRecordField(lprasconnstatus->szDeviceType, kDeviceType);
    SetRecordField(lprasconnstatus->szDeviceName, kDeviceName);
    return RAS_SUCCESS;
  });
}
#endif

#if !defined(RZ_STANDIN_WITHOUT_ENUM_ENTRIES)
RZ_EXPORT std::uint32_t RZ_STDCALL RasEnumEntriesA(const char* reserved, const char* lpszPhonebook,
                                                   RASENTRYNAMEA* lprasentryname,
                                                   std::uint32_t* lpcb, std::uint32_t* lpcEntries) {
  return GuardedEntryPoint([&] {
    if (reserved) return kRasErrorInvalidParameter;
    auto book = LoadPhoneBook(lpszPhonebook);
    Misbehave(book, Misbehaviour::kFaultInEnumEntries);
    Misbehave(book, Misbehaviour::kOverflowInEnumEntries);
    // A blocking call that fails when a signal interrupts it, as some libraries' do.
    if (Names(book, Misbehaviour::kSlowEnumEntries) && !SleepWithoutRetry(kSlowCallMs)) {
      return ERROR_CANNOT_OPEN_PHONEBOOK;
    }
    if (!book) return ERROR_CANNOT_OPEN_PHONEBOOK;
    return FillWholeBuffer(lprasentryname, lpcb, lpcEntries, *book,
                           [](RASENTRYNAMEA& record, const AnsiEntry& entry) {
                             SetRecordField(record.szEntryName, entry.name);
                           });
  });
}
#endif

RZ_EXPORT std::uint32_t RZ_STDCALL RasGetEntryDialParamsA(const char* lpszPhonebook,
                                                          RASDIALPARAMSA* lprasdialparams,
                                                          std::int32_t* lpfPassword) {
  return GuardedEntryPoint([&] {
    if (!lprasdialparams || !lpfPassword) return kRasErrorInvalidParameter;
    if (lprasdialparams->dwSize != kRasDialParamsSize) return ERROR_INVALID_SIZE;
    auto book = LoadPhoneBook(lpszPhonebook);
    if (!book) return ERROR_CANNOT_OPEN_PHONEBOOK;
    const AnsiEntry* entry = FindEntry(*book, FieldText(lprasdialparams->szEntryName));
    if (!entry) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    SetRecordField(lprasdialparams->szUserName, entry->userName);
    SetRecordField(lprasdialparams->szPassword, entry->Password());
    *lpfPassword = entry->passwordSaved ? 1 : 0;
    return RAS_SUCCESS;
  });
}

#if !defined(RZ_STANDIN_WITHOUT_UNUSED)
RZ_EXPORT std::uint32_t RZ_STDCALL RasGetErrorStringA(std::uint32_t uErrorValue,
                                                      char* lpszErrorString,
                                                      std::uint32_t cBufSize) {
  return GuardedEntryPoint([&] {
    if (!lpszErrorString) return kRasErrorInvalidParameter;
    std::string text = "Remote Access error " + std::to_string(uErrorValue) + '.';
    if (cBufSize <= text.size()) return ERROR_BUFFER_TOO_SMALL;
    std::memcpy(lpszErrorString, text.c_str(), text.size() + 1);
    return RAS_SUCCESS;
  });
}
#endif

RZ_EXPORT std::uint32_t RZ_STDCALL RasDialA(RASDIALEXTENSIONS* /*lpRasDialExtensions*/,
                                            const char* lpszPhonebook,
                                            RASDIALPARAMSA* lpRasDialParams,
                                            std::uint32_t dwNotifierType, void* lpvNotifier,
                                            HRASCONN* lphRasConn) {
  return GuardedEntryPoint([&]() -> std::uint32_t {
    if (!lpRasDialParams || !lphRasConn) return kRasErrorInvalidParameter;
    if (lpRasDialParams->dwSize != kRasDialParamsSize) return ERROR_INVALID_SIZE;
    // Only a RasDialFunc notifier (or none) is supported.
    if (dwNotifierType != RAS_NOTIFIER_RASDIALFUNC) return kRasErrorInvalidParameter;
    auto book = LoadPhoneBook(lpszPhonebook);
    if (!book) return ERROR_CANNOT_OPEN_PHONEBOOK;
    const AnsiEntry* entry = FindEntry(*book, FieldText(lpRasDialParams->szEntryName));
    if (!entry) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    if (entry->dial == DialBehaviour::kRefuse) return entry->errorCode;

    std::filesystem::path folder = DataFolder();
    auto handle = ConnectionStore(folder).NewHandle();
    if (!handle) return kErrorConnectionList;
    if (entry->dial == DialBehaviour::kHalfMade) {
      *lphRasConn = AsHandle(*handle);
      if (!ConnectionStore(folder).Add({*handle, entry->utf8Name})) return kErrorConnectionList;
      return entry->errorCode;
    }
    auto job = std::make_shared<DialJob>(
        DialJob{folder, *entry,
                plat::Wiped<std::string>(std::string(FieldText(lpRasDialParams->szUserName))),
                plat::Wiped<std::string>(std::string(FieldText(lpRasDialParams->szPassword))),
                *handle, reinterpret_cast<RasDialFunc>(lpvNotifier)});
    *lphRasConn = AsHandle(*handle);
    if (!job->notifier) return job->Run();  // no notifier: the call waits for the outcome
    if (!StartDialThread([job] { job->Run(); })) return kRasErrorNotEnoughMemory;
    return RAS_SUCCESS;
  });
}

#if !defined(RZ_STANDIN_WITHOUT_UNUSED)
// The stand-in's phone book is read-only: dial parameters are never written back.
RZ_EXPORT std::uint32_t RZ_STDCALL RasSetEntryDialParamsA(const char* lpszPhonebook,
                                                          RASDIALPARAMSA* lprasdialparams,
                                                          std::int32_t /*fRemovePassword*/) {
  return GuardedEntryPoint([&] {
    if (!lprasdialparams) return kRasErrorInvalidParameter;
    if (lprasdialparams->dwSize != kRasDialParamsSize) return ERROR_INVALID_SIZE;
    auto book = LoadPhoneBook(lpszPhonebook);
    if (!book) return ERROR_CANNOT_OPEN_PHONEBOOK;
    if (!FindEntry(*book, FieldText(lprasdialparams->szEntryName))) {
      return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    }
    return ERROR_CANNOT_WRITE_PHONEBOOK;
  });
}
#endif

// The exports have exactly the types the program binds them with.
static_assert(std::is_same_v<decltype(&RasEnumConnectionsA), RasEnumConnectionsA_t>);
static_assert(std::is_same_v<decltype(&RasHangUpA), RasHangUpA_t>);
static_assert(std::is_same_v<decltype(&RasGetEntryDialParamsA), RasGetEntryDialParamsA_t>);
static_assert(std::is_same_v<decltype(&RasDialA), RasDialA_t>);
#if !defined(RZ_STANDIN_WITHOUT_UNUSED)
static_assert(std::is_same_v<decltype(&RasGetConnectStatusA), RasGetConnectStatusA_t>);
static_assert(std::is_same_v<decltype(&RasGetErrorStringA), RasGetErrorStringA_t>);
static_assert(std::is_same_v<decltype(&RasSetEntryDialParamsA), RasSetEntryDialParamsA_t>);
#endif
#if !defined(RZ_STANDIN_WITHOUT_ENUM_ENTRIES)
static_assert(std::is_same_v<decltype(&RasEnumEntriesA), RasEnumEntriesA_t>);
#endif
