// Calls the Remote Access library beside it as a test asks and prints what it answers,
// one line per answer, so that a test script can check codes the program keeps to
// itself (the notifier's states and errors, the connection records).
//
//   nmras_probe dial NAME USER PASSWORD   "RasDialA <code>", then "<state> <error>" per
//                                         notification until the dial has ended
//   nmras_probe connections               "<name>|<device type>|<device name>|<code> <state>"
//                                         per active connection
//   nmras_probe hangup                    "RasHangUpA <code>" per active connection
//   nmras_probe dial-hangup NAME USER PASSWORD
//                                         as dial; once connected, the status of the
//                                         handle RasDialA gave, "RasGetConnectStatusA
//                                         <code> <state>", then "RasHangUpA <code>" of it
//   nmras_probe dial-unload NAME USER PASSWORD
//                                         as dial, but once the dial is activating the
//                                         probe exits, unloading the library mid-way
//   nmras_probe entries                   "ready" once SIGUSR1 is caught, then
//                                         "RasEnumEntriesA <code>", the names, and
//                                         "signals <n>": how many SIGUSR1 (caught, the
//                                         calls not restarted) landed meanwhile
//   nmras_probe entries-at-once THREADS   RasEnumEntriesA called from that many threads at
//                                         once: per thread, in their order, "RasEnumEntriesA
//                                         <code>|<name>|<name>..."
//   nmras_probe entries-per-line          for each line read, "RasEnumEntriesA
//                                         <code>|<name>|<name>..." (one process, calls far
//                                         apart)
//   nmras_probe errorstring CODE          RasGetErrorStringA's code with a buffer of
//                                         exactly the text's length, then whether the
//                                         byte past it was left alone, then the code and
//                                         text with one byte more
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/module.h"
#include "ras/rasapi.h"

namespace {

constexpr auto kDialTimeout = std::chrono::seconds(20);

std::mutex dialMutex;
std::condition_variable dialEnded;
bool ended = false;
bool activating = false;

void RZ_STDCALL Notify(std::uint32_t, RASCONNSTATE state, std::uint32_t error) {
  std::lock_guard lock(dialMutex);
  std::printf("%u %u\n", static_cast<unsigned>(state), static_cast<unsigned>(error));
  std::fflush(stdout);
  if (state == RASCS_ConnectDevice) activating = true;
  if (state == RASCS_Connected || state == RASCS_Disconnected || error != 0) ended = true;
  dialEnded.notify_all();
}

template <std::size_t FieldSize>
void Fill(char (&field)[FieldSize], const char* text) {
  std::strncpy(field, text, FieldSize - 1);
}

// The handle of the last dial.
HRASCONN dialled = nullptr;

// Dials and waits until the dial has ended, or only until it is activating.
int Dial(const plat::LoadedModule& library, const char* name, const char* user,
         const char* password, bool untilActivating = false) {
  auto dial = library.Function<RasDialA_t>("RasDialA");
  plat::Wiped<RASDIALPARAMSA> params;
  params->dwSize = kRasDialParamsSize;
  Fill(params->szEntryName, name);
  Fill(params->szUserName, user);
  Fill(params->szPassword, password);
  HRASCONN handle = nullptr;
  std::unique_lock lock(dialMutex);
  const std::uint32_t code = dial(nullptr, nullptr, &*params, RAS_NOTIFIER_RASDIALFUNC,
                                  reinterpret_cast<void*>(&Notify), &handle);
  std::printf("RasDialA %u\n", static_cast<unsigned>(code));
  std::fflush(stdout);
  dialled = handle;
  if (code != RAS_SUCCESS) return 0;
  return dialEnded.wait_for(lock, kDialTimeout,
                            [untilActivating] { return ended || (untilActivating && activating); })
             ? 0
             : 1;
}

int DialAndHangUp(const plat::LoadedModule& library, const char* name, const char* user,
                  const char* password) {
  if (const int timedOut = Dial(library, name, user, password)) return timedOut;
  auto status = library.Function<RasGetConnectStatusA_t>("RasGetConnectStatusA");
  RASCONNSTATUSA connection{};
  connection.dwSize = kRasConnStatusSize;
  const std::uint32_t code = status(dialled, &connection);
  std::printf("RasGetConnectStatusA %u %u\n", static_cast<unsigned>(code),
              static_cast<unsigned>(connection.rasconnstate));
  auto hangUp = library.Function<RasHangUpA_t>("RasHangUpA");
  std::printf("RasHangUpA %u\n", static_cast<unsigned>(hangUp(dialled)));
  return 0;
}

std::atomic<int> signalsCaught{0};

void CountSignal(int) {
  ++signalsCaught;
}

// RasEnumEntriesA's code and the names it gave.
struct EntryNames {
  std::uint32_t code = 0;
  std::vector<std::string> names;
};

EntryNames Entries(const plat::LoadedModule& library) {
  auto enumerate = library.Function<RasEnumEntriesA_t>("RasEnumEntriesA");
  std::vector<RASENTRYNAMEA> records(200);
  records[0].dwSize = sizeof(RASENTRYNAMEA);
  std::uint32_t bytes = static_cast<std::uint32_t>(records.size() * sizeof(RASENTRYNAMEA));
  std::uint32_t count = 0;
  EntryNames entries;
  entries.code = enumerate(nullptr, nullptr, records.data(), &bytes, &count);
  for (std::uint32_t i = 0; entries.code == RAS_SUCCESS && i < count; ++i) {
    entries.names.emplace_back(records[i].szEntryName);
  }
  return entries;
}

void PrintEntries(const plat::LoadedModule& library) {
  struct sigaction action {};
  action.sa_handler = &CountSignal;  // no SA_RESTART: a waiting call sees EINTR
  sigaction(SIGUSR1, &action, nullptr);
  std::printf("ready\n");
  std::fflush(stdout);
  const EntryNames entries = Entries(library);
  std::printf("RasEnumEntriesA %u\n", static_cast<unsigned>(entries.code));
  for (const std::string& name : entries.names) std::printf("%s\n", name.c_str());
  std::printf("signals %d\n", signalsCaught.load());
}

void PrintEntryLine(const EntryNames& answer) {
  std::printf("RasEnumEntriesA %u", static_cast<unsigned>(answer.code));
  for (const std::string& name : answer.names) std::printf("|%s", name.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

void PrintEntriesPerLine(const plat::LoadedModule& library) {
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) PrintEntryLine(Entries(library));
}

void PrintEntriesAtOnce(const plat::LoadedModule& library, unsigned threads) {
  std::vector<EntryNames> answers(threads);
  std::latch start(threads);
  {
    std::vector<std::jthread> callers;
    for (EntryNames& answer : answers) {
      callers.emplace_back([&] {
        start.arrive_and_wait();
        answer = Entries(library);
      });
    }
  }
  for (const EntryNames& answer : answers) PrintEntryLine(answer);
}

void PrintErrorString(const plat::LoadedModule& library, std::uint32_t error) {
  auto text = library.Function<RasGetErrorStringA_t>("RasGetErrorStringA");
  std::vector<char> buffer(512, '#');
  if (text(error, buffer.data(), static_cast<std::uint32_t>(buffer.size())) != RAS_SUCCESS) return;
  const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(buffer.data()));
  std::fill(buffer.begin(), buffer.end(), '#');
  std::printf("%u\n", static_cast<unsigned>(text(error, buffer.data(), length)));
  std::printf("%s\n", buffer[length] == '#' ? "untouched" : "written past");
  std::fill(buffer.begin(), buffer.end(), '#');
  std::printf("%u %s\n", static_cast<unsigned>(text(error, buffer.data(), length + 1)),
              buffer.data());
}

std::vector<RASCONNA> Connections(const plat::LoadedModule& library) {
  auto enumerate = library.Function<RasEnumConnectionsA_t>("RasEnumConnectionsA");
  std::vector<RASCONNA> records(100);
  records[0].dwSize = kRasConnSize;
  std::uint32_t bytes = static_cast<std::uint32_t>(records.size() * sizeof(RASCONNA));
  std::uint32_t count = 0;
  if (enumerate(records.data(), &bytes, &count) != RAS_SUCCESS) count = 0;
  records.resize(count);
  return records;
}

void PrintConnections(const plat::LoadedModule& library) {
  auto status = library.Function<RasGetConnectStatusA_t>("RasGetConnectStatusA");
  for (const RASCONNA& record : Connections(library)) {
    RASCONNSTATUSA connection{};
    connection.dwSize = kRasConnStatusSize;
    const std::uint32_t code = status(record.hrasconn, &connection);
    std::printf("%s|%s|%s|%u %u\n", record.szEntryName, record.szDeviceType, record.szDeviceName,
                static_cast<unsigned>(code), static_cast<unsigned>(connection.rasconnstate));
  }
}

void HangUp(const plat::LoadedModule& library) {
  auto hangUp = library.Function<RasHangUpA_t>("RasHangUpA");
  for (const RASCONNA& record : Connections(library)) {
    std::printf("RasHangUpA %u\n", static_cast<unsigned>(hangUp(record.hrasconn)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const plat::Result<plat::LoadedModule> loaded = plat::LoadedModule::Load(u"RASAPI32.DLL");
  if (!loaded) {
    std::fprintf(stderr, "nmras_probe: no librasapi32.so beside the probe\n");
    return 2;
  }
  const plat::LoadedModule& library = *loaded;
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "dial" && argc == 5) return Dial(library, argv[2], argv[3], argv[4]);
  if (command == "connections" && argc == 2) {
    PrintConnections(library);
    return 0;
  }
  if (command == "hangup" && argc == 2) {
    HangUp(library);
    return 0;
  }
  if (command == "dial-unload" && argc == 5) return Dial(library, argv[2], argv[3], argv[4], true);
  if (command == "dial-hangup" && argc == 5) {
    return DialAndHangUp(library, argv[2], argv[3], argv[4]);
  }
  if (command == "entries" && argc == 2) {
    PrintEntries(library);
    return 0;
  }
  if (command == "entries-at-once" && argc == 3) {
    PrintEntriesAtOnce(library, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (command == "entries-per-line" && argc == 2) {
    PrintEntriesPerLine(library);
    return 0;
  }
  if (command == "errorstring" && argc == 3) {
    PrintErrorString(library, static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  }
  std::fprintf(
      stderr,
      "usage: nmras_probe dial|dial-hangup|dial-unload NAME USER PASSWORD | connections | "
      "hangup | entries | entries-at-once THREADS | entries-per-line | errorstring CODE\n");
  return 2;
}
