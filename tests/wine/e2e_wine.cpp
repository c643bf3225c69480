// e2e_wine <library> <program.exe> <quick-freeze program.exe> <stand-in DLL>
//          <stand-in DLL without RasEnumEntriesA> <work folder> [name filter]
// Runs the Windows build on every case of the shared end-to-end table (the one the POSIX
// runner uses) that holds for the ANSI code page Wine runs it in, each in a fresh folder,
// and checks what that runner checks: exit code 0, the result file byte for byte (or
// none, or the old one untouched), the connections up afterwards, no stray files, the
// error output and the crash report (its folder is the temporary folder, TMP and TEMP,
// made fresh for each case). Where the POSIX build writes its information box as a line
// on standard error, the Windows build shows a real message box: this runner reads its
// caption and text from the window, as the line "caption: text", and dismisses it. A
// few more cases run against Wine's own Remote Access library, an independent peer. Each
// case is started in its launch style: the program's path quoted, bare (blanks and all),
// or as CreateProcessW's application with a line of parameters only. Cases for folder
// names or links that Windows cannot hold are the POSIX runner's alone. Prints one line
// per case; exit code 1 on failure.
//
// Wine's loader takes its library choice (WINEDLLOVERRIDES) from the environment the
// Wine session started with, not from the environment a process hands its child, so one
// run of this program serves the cases of one choice, named by <library>:
//   stand-in  the stand-in beside the program         WINEDLLOVERRIDES=rasapi32=n,b
//   none      no Remote Access library at all         WINEDLLOVERRIDES=rasapi32=
//   wine      Wine's own library                      WINEDLLOVERRIDES=rasapi32=b
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/command_line_rule.h"
#include "tests/e2e/e2e_cases.h"
#include "tests/support/files.h"
#include "tests/wine/owned_handle.h"
#include "tests/wine/window_text.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::Replaced;
using test_support::WriteFile;

constexpr wchar_t kProgramName[] = L"raviriz32.exe";
constexpr wchar_t kHostName[] = L"krvmain.exe";
constexpr wchar_t kLibraryName[] = L"RASAPI32.DLL";
constexpr wchar_t kPhoneBookName[] = L"rasphone.pbk";
constexpr wchar_t kConnectionsName[] = L"rasconn.txt";
constexpr wchar_t kReportFolderName[] = L"reports";
constexpr std::string_view kAccessFault = "access violation";  // as the shared table names it
constexpr DWORD kPollMs = 10;
// Added to every case's bound: starting a Wine process takes a few seconds on a busy machine.
constexpr DWORD kWineStartMs = 5000;

// Which library the program finds, and how Wine's loader is told to pick it.
enum class Peer { kStandIn, kNone, kWithoutEnumEntries, kWineBuiltin };

Peer PeerOf(e2e::Library library) {
  switch (library) {
    case e2e::Library::kStandIn:
      return Peer::kStandIn;
    case e2e::Library::kNone:
      return Peer::kNone;
    case e2e::Library::kWithoutEnumEntries:
      return Peer::kWithoutEnumEntries;
  }
  return Peer::kNone;
}

// The peers one run serves: the stand-in's two builds share the loader's choice.
bool ServedBy(Peer peer, std::string_view library) {
  if (library == "stand-in") return peer == Peer::kStandIn || peer == Peer::kWithoutEnumEntries;
  if (library == "none") return peer == Peer::kNone;
  return library == "wine" && peer == Peer::kWineBuiltin;
}

std::string Expand(const std::string& argument, const fs::path& folder,
                   const std::string& resultName) {
  return Replaced(
      Replaced(argument, e2e::kResultPathToken, Utf8((folder / Wide(resultName)).wstring())),
      e2e::kFolderToken, Utf8(folder.wstring()));
}

// The command line the POSIX build reads from the same arguments, by the same rule, in
// the case's launch style. The application name is set for a line of parameters only.
struct Launch {
  std::wstring application;
  std::wstring commandLine;
};

Launch LaunchOf(const e2e::Case& c, const fs::path& folder) {
  std::vector<std::string> expanded;
  for (const std::string& raw : c.args) expanded.push_back(Expand(raw, folder, c.resultName));
  const std::vector<std::string_view> arguments(expanded.begin(), expanded.end());
  const std::string parameters = CommandLineParameters(arguments);
  const std::string program = Utf8((folder / kProgramName).wstring());
  const std::string separator = arguments.empty() ? "" : " ";
  switch (c.launch) {
    case e2e::Launch::kUnquotedPath:
      return {L"", Wide(program + separator + parameters)};
    case e2e::Launch::kParametersOnly:
      return {Wide(program), Wide(parameters)};
    case e2e::Launch::kQuotedPath:
      break;
  }
  return {L"", Wide(QuotedProgramPath(program) + separator + parameters)};
}

// This process's environment without the stand-in's folder override (the library finds
// its files beside itself) and with `temporaryFolder` as TMP and TEMP, where crash
// reports go.
std::vector<wchar_t> ChildEnvironment(const fs::path& temporaryFolder) {
  std::vector<wchar_t> block;
  auto add = [&block](std::wstring_view text) {
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(L'\0');
  };
  const wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    if (text.starts_with(L"RASAPI32_DIR=") || text.starts_with(L"TMP=") ||
        text.starts_with(L"TEMP=")) {
      continue;
    }
    add(text);
  }
  FreeEnvironmentStringsW(const_cast<wchar_t*>(strings));
  add(L"TMP=" + temporaryFolder.wstring());
  add(L"TEMP=" + temporaryFolder.wstring());
  block.push_back(L'\0');
  return block;
}

// Message boxes of one process: each is read once, as "caption: text\n", and dismissed.
struct BoxWatch {
  DWORD processId;
  std::set<HWND> seen;
  std::string lines;
};

BOOL CALLBACK AnswerBox(HWND window, LPARAM data) {
  auto& watch = *reinterpret_cast<BoxWatch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != watch.processId || ClassOf(window) != L"#32770" || !IsWindowVisible(window) ||
      watch.seen.contains(window)) {
    return TRUE;
  }
  watch.seen.insert(window);
  std::wstring text;
  EnumChildWindows(window, ReadStaticText, reinterpret_cast<LPARAM>(&text));
  watch.lines += Utf8(WindowText(window)) + ": " + Utf8(text) + "\n";
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  return TRUE;
}

OwnedHandle InheritableOutputFile(const fs::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return OwnedHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

struct Outcome {
  DWORD processId = 0;
  bool started = false;
  bool hung = false;
  DWORD exitCode = 0;
  std::string errorOutput;  // standard error, then the boxes as lines
  std::string standardOutput;
};

std::string Printable(std::string_view bytes) {
  std::string text;
  for (unsigned char ch : bytes) {
    if (ch == '\\') {
      text += "\\\\";
    } else if (ch < 0x20 || ch == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", ch);
      text += escaped;
    } else {
      text += static_cast<char>(ch);
    }
  }
  return text;
}

class Runner {
 public:
  Runner(fs::path program, fs::path quickFreezeProgram, fs::path standIn,
         fs::path withoutEnumEntries, fs::path work)
      : program_(std::move(program)),
        quickFreezeProgram_(std::move(quickFreezeProgram)),
        standIn_(std::move(standIn)),
        withoutEnumEntries_(std::move(withoutEnumEntries)),
        work_(std::move(work)),
        accessFault_(AccessFaultName()) {}

  void Check(const e2e::Case& c, Peer peer) {
    failures_.clear();
    const fs::path folder = work_ / Wide(c.name) / Wide(c.folder);
    std::error_code ignored;
    fs::remove_all(work_ / Wide(c.name), ignored);
    fs::create_directories(folder);
    const fs::path reports = work_ / kReportFolderName;
    fs::remove_all(reports, ignored);
    fs::create_directories(reports);
    LayOut(c, peer, folder);
    const Outcome outcome = Run(c, folder, reports);
    Expect(outcome.started, "the program starts");
    Expect(!outcome.hung,
           "the program ends by itself within " + std::to_string(c.limitSeconds) + " s");
    Expect(outcome.exitCode == 0, "exit code 0, not " + std::to_string(outcome.exitCode));
    ExpectBytes("error output", outcome.errorOutput, AsClassified(c.errorOutput));
    ExpectBytes("standard output", outcome.standardOutput, "");
    const fs::path result = folder / Wide(c.resultName);
    if (c.result) {
      Expect(fs::exists(result), "a result file");
      ExpectBytes("result file", ReadFile(result), *c.result);
    } else if (c.resultBefore) {
      ExpectBytes("untouched result file", ReadFile(result), *c.resultBefore);
    } else {
      Expect(!fs::exists(result), "no result file");
    }
    if (c.connectionsAfter) {
      Expect(e2e::ConnectedEntries(ReadFile(folder / kConnectionsName)) == *c.connectionsAfter,
             "the connections up afterwards");
    }
    ExpectNoStrayFiles(c, folder);
    ExpectReport(c, outcome, reports);
    Report(c.name);
  }

  int Failed() const { return failedCases_; }

 private:
  void LayOut(const e2e::Case& c, Peer peer, const fs::path& folder) {
    fs::copy_file(c.program == e2e::Program::kQuickFreeze ? quickFreezeProgram_ : program_,
                  folder / kProgramName);
    if (peer == Peer::kStandIn) fs::copy_file(standIn_, folder / kLibraryName);
    if (peer == Peer::kWithoutEnumEntries)
      fs::copy_file(withoutEnumEntries_, folder / kLibraryName);
    if (c.host) WriteFile(folder / kHostName, "");
    if (!c.phoneBook.empty()) WriteFile(folder / kPhoneBookName, c.phoneBook);
    if (!c.connectionsBefore.empty()) WriteFile(folder / kConnectionsName, c.connectionsBefore);
    if (c.resultBefore) WriteFile(folder / Wide(c.resultName), *c.resultBefore);
  }

  Outcome Run(const e2e::Case& c, const fs::path& folder, const fs::path& reports) {
    Outcome outcome;
    const fs::path errorFile = work_ / L"stderr.txt";
    const fs::path outputFile = work_ / L"stdout.txt";
    {
      const OwnedHandle error = InheritableOutputFile(errorFile);
      const OwnedHandle output = InheritableOutputFile(outputFile);
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = nullptr;
      startup.hStdOutput = output.Get();
      startup.hStdError = error.Get();
      Launch launch = LaunchOf(c, folder);
      std::vector<wchar_t> environment = ChildEnvironment(reports);
      PROCESS_INFORMATION process{};
      outcome.started =
          CreateProcessW(launch.application.empty() ? nullptr : launch.application.c_str(),
                         launch.commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                         &process) != 0;
      if (!outcome.started) return outcome;
      const OwnedHandle thread(process.hThread);
      const OwnedHandle child(process.hProcess);
      outcome.processId = process.dwProcessId;
      BoxWatch boxes{process.dwProcessId, {}, {}};
      const DWORD start = GetTickCount();
      while (WaitForSingleObject(child.Get(), kPollMs) == WAIT_TIMEOUT) {
        EnumWindows(AnswerBox, reinterpret_cast<LPARAM>(&boxes));
        if (GetTickCount() - start > static_cast<DWORD>(c.limitSeconds) * 1000 + kWineStartMs) {
          TerminateProcess(child.Get(), 255);
          WaitForSingleObject(child.Get(), INFINITE);
          outcome.hung = true;
          break;
        }
      }
      GetExitCodeProcess(child.Get(), &outcome.exitCode);
      outcome.errorOutput = boxes.lines;
    }
    outcome.errorOutput = ReadFile(errorFile) + outcome.errorOutput;
    outcome.standardOutput = ReadFile(outputFile);
    return outcome;
  }

  void ExpectNoStrayFiles(const e2e::Case& c, const fs::path& folder) {
    std::set<std::wstring> allowed{kProgramName, kHostName, kLibraryName, kPhoneBookName,
                                   kConnectionsName};
    if (c.result || c.resultBefore) allowed.insert(Wide(c.resultName));
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::wstring name = entry.path().filename().wstring();
      Expect(allowed.contains(name), "no stray file, found " + Utf8(name));
    }
  }

  void ExpectReport(const e2e::Case& c, const Outcome& outcome, const fs::path& reports) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(reports)) found.push_back(entry.path());
    if (!c.report) {
      Expect(found.empty(), "no crash report");
      return;
    }
    Expect(found.size() == 1, "one crash report, found " + std::to_string(found.size()));
    if (found.size() != 1) return;
    const std::string name = Utf8(found.front().filename().wstring());
    // Appended, not concatenated: GCC 12 warns about the i686 inlining of the latter.
    std::string ending = "-";
    ending += std::to_string(outcome.processId);
    ending += ".txt";
    Expect(name.starts_with("raviriz32-") && name.ends_with(ending),
           "the report's name holds the program and the process: " + name);
    const std::string report = ReadFile(found.front());
    const std::string standIn = Utf8(kLibraryName);
    for (const std::string& text : c.report->holds) {
      const std::string wanted = AsClassified(Replaced(text, e2e::kStandInToken, standIn));
      Expect(report.find(wanted) != std::string::npos,
             "the report holds \"" + Printable(wanted) + "\":\n" + report);
    }
    for (const std::string& secret : c.report->never) {
      Expect(report.find(secret) == std::string::npos, "the report holds " + secret);
    }
  }

  // How this Wine names a write to a bad address (the runner says: emulated i386 Wine
  // sees no page-fault trap number and calls it an illegal instruction).
  static std::string AccessFaultName() {
    const wchar_t* name = _wgetenv(L"RAVIRIZ_ACCESS_FAULT");
    return name && *name ? Utf8(name) : std::string(kAccessFault);
  }

  std::string AsClassified(std::string_view expected) const {
    return Replaced(std::string(expected), kAccessFault, accessFault_);
  }

  void Expect(bool holds, const std::string& what) {
    if (!holds) failures_.push_back(what);
  }

  void ExpectBytes(const std::string& what, std::string_view got, std::string_view wanted) {
    if (got != wanted) {
      failures_.push_back(what + ": got \"" + Printable(got) + "\", want \"" + Printable(wanted) +
                          "\"");
    }
  }

  void Report(const std::string& name) {
    if (failures_.empty()) {
      std::printf("[ ok ] %s\n", name.c_str());
    } else {
      ++failedCases_;
      std::printf("[FAIL] %s\n", name.c_str());
      for (const std::string& failure : failures_) std::printf("         %s\n", failure.c_str());
    }
    std::fflush(stdout);
  }

  fs::path program_;
  fs::path quickFreezeProgram_;
  fs::path standIn_;
  fs::path withoutEnumEntries_;
  fs::path work_;
  std::string accessFault_;
  std::vector<std::string> failures_;
  int failedCases_ = 0;
};

// Wine's own Remote Access library knows no phone book and no connections: every command
// it serves gives the neutral answer, while the library counts as installed.
std::vector<e2e::Case> WineLibraryCases() {
  using e2e::Line;
  return {
      {.name = "WineLibraryGetList",
       .args = {"/GETLIST", "/INIFILE", "{ini}"},
       .result = Line("List", "")},
      {.name = "WineLibraryIsConnected",
       .args = {"/ISCONNECTED", "/INIFILE", "{ini}"},
       .result = Line("IsConnected", "0")},
      {.name = "WineLibraryRasInstalled",
       .args = {"/RASINSTALLED", "/INIFILE", "{ini}"},
       .result = Line("RasInstalled", "1")},
      {.name = "WineLibraryHangUp", .args = {"/HANGUP", "/INIFILE", "{ini}"}},
      {.name = "WineLibraryGetUserPass",
       .args = {"/GETUSERPASS", "/NAME", "Office", "/INIFILE", "{ini}"},
       .result = e2e::UserPass("", "")},
      {.name = "WineLibraryFallback",
       .args = {"/INIFILE", "{ini}"},
       .errorOutput = e2e::kFallbackLoaded},
  };
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 7) {
    std::fputs(
        "usage: e2e_wine stand-in|none|wine <program> <quick-freeze program> <stand-in>"
        " <stand-in without RasEnumEntriesA> <work> [name filter]\n",
        stderr);
    return 2;
  }
  const std::string library = Utf8(argv[1]);
  const std::string filter = argc > 7 ? Utf8(argv[7]) : "";
  Runner runner(argv[2], argv[3], argv[4], argv[5], argv[6]);
  int run = 0;
  auto check = [&](const e2e::Case& c, Peer peer) {
    if (c.posixOnly || !ServedBy(peer, library) || c.name.find(filter) == std::string::npos) {
      return;
    }
    ++run;
    runner.Check(c, peer);
  };
  // The cases that hold for the ANSI code page Wine gives this run (from its locale).
  const int codePage = static_cast<int>(GetACP());
  for (const e2e::Case& c : e2e::CasesFor(codePage)) check(c, PeerOf(c.library));
  for (const e2e::Case& c : WineLibraryCases()) check(c, Peer::kWineBuiltin);
  std::printf("%s, ANSI code page %d: %d of %d cases passed\n", library.c_str(), codePage,
              run - runner.Failed(), run);
  return runner.Failed() == 0 && run > 0 ? 0 : 1;
}
