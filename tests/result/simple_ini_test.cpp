/*
 * Tests the INI document built by TMySimpleIni, both as text in memory and as bytes on disk,
 * together with the escaping of its values. A table of cases fills a document through a function,
 * saves it to a temporary folder and compares it with a stored fixture. Separate tests cover key
 * matching, repeated and failed saves, and escaping, which is checked against a chain of
 * replacements and against a small decoder. Tests that save do so between InitializeMytool and
 * FinalizeMytool. The section name check runs in a forked child, since its outcome depends on the
 * process being traced.
 */
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "common/mytool.h"
#include "platform/text.h"
#include "result/mySimpleIni.h"
#include "tests/support/code_page.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using test_support::ReadFile;

// Resolved from the source path the compiler recorded, so the source tree must be there when the
// tests run.
fs::path Fixture(const char* name) {
  return fs::path(__FILE__).parent_path() / "fixtures" / name;
}

// The credentials as the dispatcher hands them to the document.
std::u16string Scrambled(std::u16string_view text) {
  // Scrambling works on ANSI bytes, so the conversion comes first; the result is widened again
  // because WriteString takes UTF-16.
  return plat::OpaqueBytesToUnicode(ScrambleText(plat::UnicodeToAnsi(text)));
}

struct DocumentCase {
  const char* fixture;
  std::u16string section;
  std::function<void(TMySimpleIni&)> write;
};

// GoogleTest finds this by argument-dependent lookup and names the fixture in failure messages
// instead of dumping the struct's bytes.
void PrintTo(const DocumentCase& c, std::ostream* os) {
  *os << c.fixture;
}

class SimpleIniFileTest : public testing::TestWithParam<DocumentCase> {
 protected:
  void SetUp() override { InitializeMytool(); }
  void TearDown() override { FinalizeMytool(); }
  // The fixtures hold Windows-1252 text.
  const test_support::PinnedAnsiCodePage windows1252_{plat::kCodePageWindows1252};
  const test_support::TempFolder temp_{"rz_ini"};
  // Initialized from temp_, so it must stay declared after it.
  const fs::path dir_ = temp_.Path();
};

TEST_P(SimpleIniFileTest, SavedFileEqualsTheFixture) {
  TMySimpleIni document(GetParam().section);
  GetParam().write(document);
  fs::path path = dir_ / "result.ini";
  ASSERT_TRUE(document.SaveToFile(plat::Utf8ToUtf16(path.string())));
  std::string expected = ReadFile(Fixture(GetParam().fixture));
  // Stops here when the fixture is missing, so that it is not reported merely as a difference in
  // text.
  ASSERT_TRUE(fs::exists(Fixture(GetParam().fixture)));
  EXPECT_EQ(ReadFile(path), expected);
  // The saved bytes and the text in memory must agree, so saving may add nothing, such as a byte
  // order mark.
  EXPECT_EQ(document.BuildText(), expected);
}

const DocumentCase kDocuments[] = {
    {"is_connected.ini", u"", [](TMySimpleIni& d) { d.WriteBool(u"IsConnected", true); }},
    {"replaced_key.ini", u"",
     [](TMySimpleIni& d) {
       d.WriteString(u"Result", u"1");
       d.WriteString(u"result", u"0");
     }},
    {"prefix_keys.ini", u"",
     [](TMySimpleIni& d) {
       // The shorter key must not match the longer one: a line starting "IsConnected=" does not
       // start with "Is=".
       d.WriteBool(u"IsConnected", true);
       d.WriteBool(u"Is", false);
     }},
    {"letter_case_keys.ini", u"",
     [](TMySimpleIni& d) {
       d.WriteString(u"\u00C4", u"1");
       d.WriteString(u"\u00E4", u"2");
       d.WriteString(u"key", u"0");
       d.WriteString(u"KEY", u"3");  // replaces, and carries the key as last written
     }},
    {"values.ini", u"",
     [](TMySimpleIni& d) {
       d.WriteString(u"Escaped", u"a\\b\r\nc");
       // Looks escaped already, yet its backslash is escaped like any other: EscapeIniValue makes
       // \9210 of \10.
       d.WriteString(u"Already", u"\\10");
       d.WriteString(u"Empty", u"");
       d.WriteString(u"List", u"Office\tHome\tMobile");
       d.WriteString(u"Utf8", u"\u00E9\u20AC\U0001F600");
       // The s suffix keeps all three characters; a plain literal would end at the NUL.
       d.WriteString(u"Nul", u"a\0b"s);
       d.WriteString(u"Signs", u"=[x];y");
     }},
    {"scrambled.ini", u"",
     [](TMySimpleIni& d) {
       d.WriteString(u"Username", Scrambled(u"user"));
       d.WriteString(u"Password", Scrambled(u"p\u00E4ssw\u00F6rd\u20AC"));
     }},
    {"section_only.ini", u"Main", [](TMySimpleIni&) {}},
    {"section_with_lines.ini", u"Main", [](TMySimpleIni& d) { d.WriteBool(u"A", true); }},
    {"section_named_in_value.ini", u"Main",
     [](TMySimpleIni& d) { d.WriteString(u"V", u"see [MAIN] here"); }},
    {"section_with_colon.ini", u"a:b", [](TMySimpleIni& d) { d.WriteString(u"k", u"v"); }},
    {"empty.ini", u"", [](TMySimpleIni&) {}},
};

INSTANTIATE_TEST_SUITE_P(Documents, SimpleIniFileTest, testing::ValuesIn(kDocuments),
                         [](const testing::TestParamInfo<DocumentCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // extension is cut off: is_connected.ini becomes is_connected.
                           std::string name = info.param.fixture;
                           return name.substr(0, name.find('.'));
                         });

TEST(SimpleIni, KeyHoldingEqualsSignMatchesTheShorterKey) {
  TMySimpleIni document(u"");
  document.WriteString(u"a=b", u"1");
  document.WriteString(u"a", u"2");  // the line "a=b=1" also matches the key a
  EXPECT_EQ(document.BuildText(), "a=2\r\n");
}

TEST(SimpleIni, SavingAgainWritesTheWholeCurrentDocument) {
  InitializeMytool();
  const test_support::TempFolder temp("rz_ini_again");
  const fs::path path = temp.Path() / "r.ini";
  TMySimpleIni document(u"");
  document.WriteString(u"A", u"1");
  ASSERT_TRUE(document.SaveToFile(plat::Utf8ToUtf16(path.string())));
  document.WriteString(u"B", u"2");
  ASSERT_TRUE(document.SaveToFile(plat::Utf8ToUtf16(path.string())));
  // The second save replaces the file; appending would have left A=1 in it twice.
  EXPECT_EQ(ReadFile(path), "A=1\r\nB=2\r\n");
  FinalizeMytool();
}

TEST(SimpleIni, FailedSaveGivesFalseAndLeavesTheDocument) {
  InitializeMytool();
  TMySimpleIni document(u"");
  document.WriteString(u"A", u"1");
  fs::path missing = fs::temp_directory_path() / "rz_no_such_folder" / "r.ini";
  EXPECT_FALSE(document.SaveToFile(plat::Utf8ToUtf16(missing.string())));
  // A failed save must not create the missing folder either.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  EXPECT_EQ(document.BuildText(), "A=1\r\n");
  FinalizeMytool();
}

TEST(EscapeIniValue, EscapesBackslashLfAndCrOnly) {
  struct Case {
    std::string value, expected;
  };
  const Case cases[] = {
      {"", ""},           {"plain", "plain"},   {"a\\b\r\nc", "a\\92b\\13\\10c"},
      {"\\10", "\\9210"}, {"\n\r", "\\10\\13"}, {"\t=[];\0\xC3\xA4"s, "\t=[];\0\xC3\xA4"s},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeIniValue(c.value), c.expected);
}

// The backslash has to be replaced first: done last, it would turn the \10 made from a line feed
// into \9210. The digits in the alphabet let random values resemble finished escapes, and the
// fixed seed repeats the same values on each run.
TEST(EscapeIniValue, EqualsTheThreeReplacementsInTurn) {
  std::mt19937 random(11);
  const char alphabet[] = {'\\', '\n', '\r', '9', '1', 'a', '\0'};
  for (int round = 0; round < 500; ++round) {
    std::string value;
    for (int n = random() % 12; n > 0; --n) value += alphabet[random() % sizeof alphabet];
    std::string chained = ReplaceTextIgnoreCase(value, "\\", "\\92");
    chained = ReplaceTextIgnoreCase(chained, "\n", "\\10");
    chained = ReplaceTextIgnoreCase(chained, "\r", "\\13");
    ASSERT_EQ(EscapeIniValue(value), chained);
  }
}

// Reverses the escaping from left to right, as a reader of the file does.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Takes two decimal digits as the character code, so \92 gives a backslash; with no digit
      // after the backslash, stoi throws and the test fails.
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2))));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST(EscapeIniValue, EveryBackslashBeginsAnEscapeThatUndoesInOnePass) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const std::string values[] = {all, "\\\\\\", "\\92\\10\\13", "\r\r\n\n\\"};
  for (const auto& value : values) EXPECT_EQ(Unescape(EscapeIniValue(value)), value);
}

// Runs the constructor in a child, traced by this process when traced is set, and
// returns what the child wrote to standard error (where message boxes go on POSIX).
std::string ChildStderrCreating(std::u16string section, bool traced) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  pid_t child = ::fork();
  // The child leaves only through _exit, so it never returns into the test runner or runs its exit
  // handlers.
  if (child == 0) {
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[0]);
    if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
    { TMySimpleIni document(section); }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string output;
  char buffer[256];
  // Ends once the child's exit closes the last write end, which is why the parent closes its own
  // first. Reading before waitpid keeps the child from blocking on a full pipe.
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, got);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Without this, a child that could not be traced (exit code 2) would pass for a silent
  // constructor.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return output;
}

// The three runs separate the conditions: a colon while traced is reported, while a colon
// untraced, or a good name traced, writes nothing.
TEST(SimpleIni, SectionNameWithColonIsReportedOnlyUnderADebugger) {
  const std::string message = "TMySimpleIni.Create: Error in Section name";
  EXPECT_NE(ChildStderrCreating(u"a:b", true).find(message), std::string::npos);
  EXPECT_EQ(ChildStderrCreating(u"a:b", false), "");
  EXPECT_EQ(ChildStderrCreating(u"Main", true), "");
}

}  // namespace
