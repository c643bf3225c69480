// Secrets kept out of every output: the built program runs each command with a known
// user name and password (on its command line, and saved in the phone book), with the
// stand-in library, with its build that lacks RasEnumEntriesA (so an exception reaches
// the dispatcher) and with no library at all. Neither secret may appear in clear on
// standard output, standard error, in any file the run leaves, or in the result file
// other than scrambled.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/mytool.h"
#include "platform/text.h"
#include "tests/e2e/e2e_cases.h"
#include "tests/support/code_page.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::WriteFile;

constexpr char kProgramName[] = "raviriz32";
constexpr char kResultName[] = "r.ini";
constexpr auto kHangLimit = std::chrono::seconds(60);

// UTF-8, as on the command line and in the phone book; the password holds a blank and a
// character outside ASCII, so it crosses every conversion the program makes. The runs
// and this test use Windows-1252 as the ANSI code page, where that character's bytes
// differ from its UTF-8 bytes.
constexpr std::string_view kUser = "zq.User-7431";
constexpr std::string_view kPassword = "Pw!9x\xC3\x9C#7 kL$2";
constexpr std::string_view kEntry = "Secret Entry";

constexpr std::string_view kPhoneBook =
    "[Secret Entry]\n"
    "UserName=zq.User-7431\n"
    "Password=Pw!9x\xC3\x9C#7 kL$2\n"
    "Dial=auth\n"
    "StepMs=1\n"
    "\n"
    "[Slow Entry]\n"
    "UserName=zq.User-7431\n"
    "Password=Pw!9x\xC3\x9C#7 kL$2\n"
    "Dial=auth\n"
    "StepMs=300\n"
    "\n"
    "[Refusing]\n"
    "UserName=zq.User-7431\n"
    "Password=Pw!9x\xC3\x9C#7 kL$2\n"
    "Dial=refuse 676\n";

enum class Library { kStandIn, kWithoutEnumEntries, kNone };

struct Invocation {
  std::string name;
  std::vector<std::string> command;  // the switches before the credentials and /INIFILE
  Library library = Library::kStandIn;
  bool host = true;
  std::string answerHolds;  // text the result file must hold, so the run did its work
};

// A secret as it could stand anywhere in clear: UTF-8, the ANSI code page, UTF-16LE.
std::vector<std::string> ClearForms(std::string_view utf8) {
  const std::u16string wide = plat::Utf8ToUtf16(utf8);
  std::string utf16le;
  for (char16_t ch : wide) {
    utf16le += static_cast<char>(ch & 0xFF);
    utf16le += static_cast<char>(ch >> 8);
  }
  return {std::string(utf8), plat::UnicodeToAnsi(wide), utf16le};
}

// The name of the first secret that stands in clear in the bytes, or empty.
std::string ClearSecretIn(std::string_view bytes) {
  for (auto [what, secret] : {std::pair{"user name", kUser}, {"password", kPassword}}) {
    for (const std::string& form : ClearForms(secret)) {
      if (bytes.find(form) != std::string_view::npos) return what;
    }
  }
  return {};
}

// The result file's key=value lines, values unescaped as a host reads them.
std::map<std::string, std::string> ResultValues(std::string_view text) {
  std::map<std::string, std::string> values;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value;
    for (std::size_t i = equals + 1; i < line.size(); ++i) {
      if (line[i] != '\\') {
        value += line[i];
        continue;
      }
      const std::string code = line.substr(i + 1, 2);
      value += code == "92" ? '\\' : code == "10" ? '\n' : '\r';
      i += 2;
    }
    values[line.substr(0, equals)] = value;
  }
  return values;
}

// What a host gets back from a scrambled value: UTF-8 to UTF-16, to the ANSI code page,
// unscrambled with the same function and seed.
std::string Unscrambled(const std::string& utf8Value) {
  return ScrambleText(plat::UnicodeToAnsi(plat::Utf8ToUtf16(utf8Value)));
}

class SecretsTest : public testing::TestWithParam<Invocation> {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::create_directories(root_ / "tmp");
  }

  void LayOut(const Invocation& run) {
    fs::copy_file(RAVIRIZ_PROGRAM, folder_ / kProgramName);
    library_ = folder_ / fs::path(RAVIRIZ_STANDIN).filename();
    if (run.library == Library::kStandIn) fs::copy_file(RAVIRIZ_STANDIN, library_);
    if (run.library == Library::kWithoutEnumEntries) {
      fs::copy_file(RAVIRIZ_STANDIN_WITHOUT_ENUM_ENTRIES, library_);
    }
    if (run.host) WriteFile(folder_ / e2e::kHostName, "");
    WriteFile(folder_ / e2e::kPhoneBookName, kPhoneBook);
  }

  // Runs the program with the command, the credentials and the result path; stdout and
  // stderr go to files beside the run folder, temporary files into root/tmp.
  int Start(const Invocation& run) {
    const pid_t pid = Spawn(run);
    return pid > 0 ? test_support::WaitForProgram(pid, kHangLimit) : -1;
  }

  // Starts the run as Start does; the process id, or 0.
  pid_t Spawn(const Invocation& run) {
    test_support::ProgramStart start{
        .arguments = {(folder_ / kProgramName).string()},
        .environment = test_support::InLocale(test_support::ProgramEnvironment(root_ / "tmp"),
                                              test_support::kWindows1252Locale),
        .standardOutput = root_ / "stdout",
        .standardError = root_ / "stderr"};
    start.arguments.insert(start.arguments.end(), run.command.begin(), run.command.end());
    for (std::string_view arg : {std::string_view("/USER"), kUser, std::string_view("/PASS"),
                                 kPassword, std::string_view("/INIFILE")}) {
      start.arguments.emplace_back(arg);
    }
    start.arguments.push_back((folder_ / kResultName).string());
    return test_support::StartProgram(start);
  }

  // Every file the run may have written, with the result file left out; the program and
  // library copies are the inputs and the phone book is checked on its own.
  std::vector<fs::path> WrittenFiles() const {
    const std::vector<fs::path> inputs{folder_ / kProgramName, library_,
                                       folder_ / e2e::kPhoneBookName, folder_ / kResultName};
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file()) continue;
      if (std::find(inputs.begin(), inputs.end(), entry.path()) != inputs.end()) continue;
      files.push_back(entry.path());
    }
    return files;
  }

  const test_support::PinnedAnsiCodePage windows1252_{plat::kCodePageWindows1252};
  const test_support::TempFolder temp_{"raviriz-secrets"};
  const fs::path root_ = temp_.Path();
  const fs::path folder_ = root_ / "run";
  fs::path library_;
};

TEST_P(SecretsTest, NoSecretInClearAnywhere) {
  const Invocation& run = GetParam();
  LayOut(run);
  EXPECT_EQ(Start(run), 0);

  for (const fs::path& file : WrittenFiles()) {
    EXPECT_EQ(ClearSecretIn(ReadFile(file)), "") << "in " << file.filename();
  }
  EXPECT_EQ(ReadFile(folder_ / e2e::kPhoneBookName), kPhoneBook);

  const std::string result = ReadFile(folder_ / kResultName);
  EXPECT_EQ(ClearSecretIn(result), "") << "in the result file";
  EXPECT_NE(result.find(run.answerHolds), std::string::npos) << result;
  // The saved credentials come back whole once unscrambled, as a host reads them.
  const bool credentialsAnswered = run.library == Library::kStandIn && run.host &&
                                   !run.command.empty() && run.command[0] == "/GETUSERPASS";
  if (credentialsAnswered) {
    const auto values = ResultValues(result);
    ASSERT_TRUE(values.contains("Username") && values.contains("Password")) << result;
    EXPECT_EQ(Unscrambled(values.at("Username")), plat::UnicodeToAnsi(plat::Utf8ToUtf16(kUser)));
    EXPECT_EQ(Unscrambled(values.at("Password")),
              plat::UnicodeToAnsi(plat::Utf8ToUtf16(kPassword)));
  }
}

std::vector<Invocation> Runs() {
  const std::string entry(kEntry);
  const std::vector<Invocation> commands{
      {.name = "GetList", .command = {"/GETLIST"}},
      {.name = "IsConnected", .command = {"/ISCONNECTED"}},
      {.name = "RasInstalled", .command = {"/RASINSTALLED"}},
      {.name = "DialUp", .command = {"/DIALUP", "/NAME", entry}},
      {.name = "DialUpRefused", .command = {"/DIALUP", "/NAME", "Refusing"}},
      {.name = "HangUp", .command = {"/HANGUP"}},
      {.name = "GetUserPass", .command = {"/GETUSERPASS", "/NAME", entry}},
      {.name = "NoCommand"},
  };
  std::vector<Invocation> runs;
  for (auto [suffix, library] : {std::pair{"", Library::kStandIn},
                                 {"_WithoutEnumEntries", Library::kWithoutEnumEntries},
                                 {"_WithoutLibrary", Library::kNone}}) {
    for (Invocation run : commands) {
      run.name += suffix;
      run.library = library;
      runs.push_back(run);
    }
  }
  // With the stand-in the dial connects: the password really went all the way through.
  runs[3].answerHolds = "Result=1\r\nIsConnected=1\r\n";
  runs.push_back(
      {.name = "DialUpWithoutHost", .command = {"/DIALUP", "/NAME", entry}, .host = false});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(Commands, SecretsTest, testing::ValuesIn(Runs()),
                         [](const auto& info) { return info.param.name; });

// Once the program has taken its command line, its argument list (what ps and other
// processes read) holds the program's path only, for the rest of the run: the list read
// last while a dial of over a second was under way holds no credential.
TEST_F(SecretsTest, ArgumentListHoldsNoCredentialDuringTheDial) {
  const Invocation run{.name = "DialUp", .command = {"/DIALUP", "/NAME", "Slow Entry"}};
  LayOut(run);
  const pid_t pid = Spawn(run);
  ASSERT_GT(pid, 0);
  const fs::path argumentList = fs::path("/proc") / std::to_string(pid) / "cmdline";
  std::string lastSeen;
  const int exitCode = test_support::WaitForProgram(pid, kHangLimit, [&] {
    // An ended process that is not yet reaped shows an empty list.
    if (std::string seen = ReadFile(argumentList); !seen.empty()) lastSeen = seen;
  });
  ASSERT_EQ(exitCode, 0) << "the program ends by itself";
  EXPECT_EQ(lastSeen.substr(0, lastSeen.find('\0')), (folder_ / kProgramName).string());
  EXPECT_EQ(ClearSecretIn(lastSeen), "");
  EXPECT_NE(ReadFile(folder_ / kResultName).find("Result=1\r\nIsConnected=1\r\n"),
            std::string::npos);
}

// The forced exception really reaches the dispatcher: the run that cannot list entries
// reports it, and the report names no secret (checked above for every run).
TEST_F(SecretsTest, MissingEntryPointRaisesOnTheDispatchersPath) {
  const Invocation run{
      .name = "GetList", .command = {"/GETLIST"}, .library = Library::kWithoutEnumEntries};
  LayOut(run);
  EXPECT_EQ(Start(run), 0);
  EXPECT_NE(ReadFile(root_ / "stderr").find("RasEnumEntriesA"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder_ / kResultName));
}

}  // namespace
