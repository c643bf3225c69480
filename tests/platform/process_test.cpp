#include "platform/process.h"

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/testing.h"
#include "platform/text.h"
#include "tests/support/temp_folder.h"

namespace {

std::u16string FromArguments(std::vector<const char*> argv) {
  return plat::CommandLineFromArguments(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, IsRebuiltFromArgumentsByTheQuotingRule) {
  struct Case {
    std::vector<const char*> argv;
    std::u16string expected;
  };
  const Case cases[] = {
      {{}, u""},
      {{"raviriz32"}, u"\"raviriz32\""},
      {{"/usr/bin/raviriz32", "/GETLIST", "/INIFILE", "out/r.ini"},
       u"\"/usr/bin/raviriz32\" /GETLIST /INIFILE \"out/r.ini\""},
      {{"p", "-hangup", "\"already quoted\""}, u"\"p\" -hangup \"already quoted\""},
      // not switch words: a digit, a lone slash, a path, a blank, an empty argument
      {{"p", "/GET1", "/", "-", "/tmp/x", "a b", ""},
       u"\"p\" \"/GET1\" \"/\" \"-\" \"/tmp/x\" \"a b\" \"\""},
      {{"p", "\"", "\"x"}, u"\"p\" \"\"\" \"\"x\""},  // one quote does not begin and end
      {{"p", "\"\""}, u"\"p\" \"\""},
      {{"p", "/N\xC3\xA4me", "\xC3\xA4"}, u"\"p\" \"/N\u00E4me\" \"\u00E4\""},
      {{"p", "bad\xFF"}, u"\"p\" \"bad\xDCFF\""},  // kept as its escape
      // argv[0] is always enclosed, and a quote inside it dropped
      {{"\"q\"", "x"}, u"\"q\" \"x\""},
      {{"/a\" -HANGUP \"b/p", "/GETUSERPASS"}, u"\"/a -HANGUP b/p\" /GETUSERPASS"},
      // the argument after a value switch is a value, whatever it looks like
      {{"p", "/INIFILE", "/results", "/PASS", "-GETLIST", "/user", "-bob"},
       u"\"p\" /INIFILE \"/results\" /PASS \"-GETLIST\" /user \"-bob\""},
      // a value holding a double quote is refused: the result path as none, any other
      // value as one no ANSI code page holds (the byte 0xFF, kept as its escape)
      {{"p", "/PASS", "ab\"cd", "/NAME", "\"e\"", "/User", "\""},
       u"\"p\" /PASS \"\xDCFF\" /NAME \"\xDCFF\" /User \"\xDCFF\""},
      {{"p", "/INIFILE", "out/r\"1.ini", "/GETLIST"}, u"\"p\" /INIFILE \"\" /GETLIST"},
      {{"p", "/inifile", "\"r.ini\""}, u"\"p\" /inifile \"\""},
      {{"p", "/PASS", "/PASS", "-GETLIST"}, u"\"p\" /PASS \"/PASS\" -GETLIST"},
      {{"p", "-NAME", "-x", "/PASS"},
       u"\"p\" -NAME -x /PASS"},  // only the slash form takes a value
  };
  for (const auto& c : cases) EXPECT_EQ(FromArguments(c.argv), c.expected);
}

TEST(CommandLine, CapturedArgumentsAreTheProcessCommandLine) {
  const char* argv[] = {"prog", "/GETLIST", "x y"};
  plat::CaptureCommandLine(3, argv);
  EXPECT_EQ(plat::ProcessCommandLine(), u"\"prog\" /GETLIST \"x y\"");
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
    plat::CaptureCommandLine(1, argv);
    EXPECT_EQ(plat::Utf16ToUtf8(plat::ProgramPath()), c.expected.empty() ? executable : c.expected)
        << c.argv0;
  }
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const char* relative[] = {"./real/raviriz32"};
  plat::CaptureCommandLine(1, relative);
  EXPECT_EQ(plat::Utf16ToUtf8(plat::ProgramPath()), real + "/raviriz32");
  std::filesystem::current_path(cwd);
}

// Once the line is captured, the arguments after the program's own are wiped in place.
TEST(CommandLine, ArgumentsAreWipedInPlace) {
  char program[] = "prog";
  char password[] = "s3cret";
  char* argv[] = {program, password};
  plat::CaptureCommandLine(2, argv);
  plat::WipeArguments(2, argv);
  EXPECT_EQ(std::string(program), "prog");
  EXPECT_EQ(std::string(password, sizeof password), std::string(sizeof password, '\0'));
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
