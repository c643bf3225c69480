#include "platform/process.h"

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {{"p", "-hangup", "/Name", "\"already quoted\""}, u"\"p\" -hangup /Name \"already quoted\""},
      // not switch words: a digit, a lone slash, a path, a blank, an empty argument
      {{"p", "/GET1", "/", "-", "/tmp/x", "a b", ""},
       u"\"p\" \"/GET1\" \"/\" \"-\" \"/tmp/x\" \"a b\" \"\""},
      {{"p", "\"", "\"x"}, u"\"p\" \"\"\" \"\"x\""},  // one quote does not begin and end
      {{"p", "\"\""}, u"\"p\" \"\""},
      {{"p", "/N\xC3\xA4me", "\xC3\xA4"}, u"\"p\" \"/N\u00E4me\" \"\u00E4\""},
      {{"p", "bad\xFF"}, u"\"p\" \"bad\xDCFF\""},  // kept as its escape
      {{"\"q\"", "x"}, u"\"\"q\"\" \"x\""},        // argv[0] is always enclosed
  };
  for (const auto& c : cases) EXPECT_EQ(FromArguments(c.argv), c.expected);
}

TEST(CommandLine, CapturedArgumentsAreTheProcessCommandLine) {
  const char* argv[] = {"prog", "/GETLIST", "x y"};
  plat::CaptureCommandLine(3, argv);
  EXPECT_EQ(plat::ProcessCommandLine(), u"\"prog\" /GETLIST \"x y\"");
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
