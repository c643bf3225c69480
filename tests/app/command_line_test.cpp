// The POSIX program's command line: rebuilt from its arguments as the process entry
// does it, by the rule of common/command_line_rule.h, decoded by the platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/process.h"

namespace {

std::u16string FromArguments(std::vector<const char*> argv) {
  plat::CaptureArguments(static_cast<int>(argv.size()), argv.data());
  SetProcessCommandLineFromArguments();
  return plat::ProcessCommandLine();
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
      // a result path wholly in quotes, none between, is the path between them; a quote
      // anywhere else in it, or a credential or name in quotes, is refused as above
      {{"p", "/inifile", "\"r.ini\""}, u"\"p\" /inifile \"r.ini\""},
      {{"p", "/INIFILE", "\"/a b/r.ini\"", "/GETLIST"}, u"\"p\" /INIFILE \"/a b/r.ini\" /GETLIST"},
      {{"p", "/INIFILE", "\"\""}, u"\"p\" /INIFILE \"\""},
      {{"p", "/INIFILE", "\""}, u"\"p\" /INIFILE \"\""},
      {{"p", "/INIFILE", "\"r\"1.ini\""}, u"\"p\" /INIFILE \"\""},
      {{"p", "/INIFILE", "\"r.ini"}, u"\"p\" /INIFILE \"\""},
      {{"p", "/INIFILE", "r.ini\""}, u"\"p\" /INIFILE \"\""},
      {{"p", "/PASS", "\"ab\"", "/USER", "\"carol\""}, u"\"p\" /PASS \"\xDCFF\" /USER \"\xDCFF\""},
      {{"p", "/PASS", "/PASS", "-GETLIST"}, u"\"p\" /PASS \"/PASS\" -GETLIST"},
      {{"p", "-NAME", "-x", "/PASS"},
       u"\"p\" -NAME -x /PASS"},  // only the slash form takes a value
  };
  for (const auto& c : cases) EXPECT_EQ(FromArguments(c.argv), c.expected);
}

// The arguments are taken for the line once; the line stays until the program wipes it.
TEST(CommandLine, CapturedArgumentsAreTheProcessCommandLine) {
  EXPECT_EQ(FromArguments({"prog", "/GETLIST", "x y"}), u"\"prog\" /GETLIST \"x y\"");
  EXPECT_TRUE(plat::TakeCapturedArguments()->empty());
  EXPECT_EQ(plat::ProcessCommandLine(), u"\"prog\" /GETLIST \"x y\"");
}

}  // namespace
