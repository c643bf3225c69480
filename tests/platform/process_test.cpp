#include "platform/process.h"

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/temp_folder.h"

namespace {

// The arguments are kept until taken, and taken once: the copy is then given up.
TEST(CapturedArguments, AreTakenOnce) {
  const char* argv[] = {"prog", "/GETLIST", "x y"};
  plat::CaptureArguments(3, argv);
  EXPECT_EQ(*plat::TakeCapturedArguments(), (std::vector<std::string>{"prog", "/GETLIST", "x y"}));
  EXPECT_TRUE(plat::TakeCapturedArguments()->empty());
}

// The starter's name for the program: its folder resolved, a link in the last component
// kept, so that a link beside the host's executable stands for the program there.
TEST(ProgramPath, IsTheStartersNameMadeAbsolute) {
  const test_support::TempFolder temp("raviriz-program-path");
  const std::filesystem::path& folder = temp.Path();
  std::filesystem::create_directories(folder / "real");
  std::filesystem::create_directory_symlink(folder / "real", folder / "linked-folder");
  const std::string executable = plat::Utf16ToUtf8(plat::ExecutablePath());
  std::filesystem::create_symlink(executable, folder / "real" / "raviriz32");
  struct Case {
    std::string argv0;
    std::string expected;  // empty: the executable's own path
  };
  const std::string real = std::filesystem::canonical(folder / "real").string();
  const Case cases[] = {
      {(folder / "real" / "raviriz32").string(), real + "/raviriz32"},
      {(folder / "linked-folder" / "raviriz32").string(), real + "/raviriz32"},
      {"raviriz32", ""},
      {(folder / "missing" / "raviriz32").string(), ""},
  };
  for (const auto& c : cases) {
    const char* argv[] = {c.argv0.c_str()};
    plat::CaptureArguments(1, argv);
    EXPECT_EQ(plat::Utf16ToUtf8(plat::ProgramPath()), c.expected.empty() ? executable : c.expected)
        << c.argv0;
  }
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const char* relative[] = {"./real/raviriz32"};
  plat::CaptureArguments(1, relative);
  EXPECT_EQ(plat::Utf16ToUtf8(plat::ProgramPath()), real + "/raviriz32");
  std::filesystem::current_path(cwd);
}

// Once the arguments are captured, those after the program's own are wiped in place;
// the line set from them is the process command line until it is wiped.
TEST(CommandLine, ArgumentsAreWipedInPlace) {
  char program[] = "prog";
  char password[] = "s3cret";
  char* argv[] = {program, password};
  plat::CaptureArguments(2, argv);
  plat::WipeArguments(2, argv);
  EXPECT_EQ(std::string(program), "prog");
  EXPECT_EQ(std::string(password, sizeof password), std::string(sizeof password, '\0'));
  EXPECT_EQ(*plat::TakeCapturedArguments(), (std::vector<std::string>{"prog", "s3cret"}));
  plat::SetProcessCommandLine("\"prog\" \"s3cret\"");
  EXPECT_EQ(plat::ProcessCommandLine(), u"\"prog\" \"s3cret\"");
  plat::WipeProcessCommandLine();
  EXPECT_EQ(plat::ProcessCommandLine(), u"");
}

TEST(ExecutablePath, NamesThisTestProgram) {
  std::u16string path = plat::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), plat::PathDelimiter());
  EXPECT_TRUE(path.ends_with(u"/platform_process_test"));
}

// Runs the check in a child and reports what the child saw; with traceMe the parent
// becomes the child's tracer, as a debugger would.
bool DebuggerSeenByChild(bool traceMe) {
  pid_t child = ::fork();
  if (child == 0) {
    if (traceMe && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
    ::_exit(plat::IsDebuggerPresent() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "ptrace refused";
  return WEXITSTATUS(status) == 1;
}

TEST(IsDebuggerPresent, FollowsTheTracer) {
  EXPECT_FALSE(DebuggerSeenByChild(false));
  EXPECT_TRUE(DebuggerSeenByChild(true));
}

}  // namespace
