/*
 * Checks the two functions that take a command line apart in place. HasSwitch finds a command
 * word, cuts out its occurrences and tells whether there was one; ExtractSwitchValue cuts out a
 * named switch with its next quoted text and hands that text back. Both get the program's path so
 * that a line beginning with it is not searched there. Two tables cover the single calls, and the
 * SwitchSequence tests then run several calls on one line, where each call sees what the one
 * before it left.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/mytool.h"
#include "tests/support/printers.h"

namespace {

using namespace std::string_literals;

// The program's path as the platform would report it: unquoted, a line may begin with it
// whole, blanks and switch text included.
constexpr std::u16string_view kProgram = uR"(C:\My -HANGUP Tools\raviriz32.exe)";

using test_support::PrintTo;  // a case of the tables below prints as what it shows

// One call of HasSwitch: the line before it, the name asked for, the expected answer and the line
// expected after it. Where found is false, lineAfter repeats the line, since a miss must change
// nothing.
struct HasSwitchCase {
  const char* what;
  std::u16string line;
  std::u16string name;
  bool found;
  std::u16string lineAfter;
};

class HasSwitchTest : public testing::TestWithParam<HasSwitchCase> {};

TEST_P(HasSwitchTest, FindsAndCutsEveryForm) {
  SCOPED_TRACE(GetParam().what);
  std::u16string line = GetParam().line;
  EXPECT_EQ(HasSwitch(line, GetParam().name, kProgram), GetParam().found);
  EXPECT_EQ(line, GetParam().lineAfter);
}

// Two forms are cut. The inner form is the word and the blank after it, wherever the word starts:
// x/GETLIST y becomes xy. The end form is the word at the end of the line with the blank before
// it, so "r"/GETLIST at the end is no match. A word that is the whole line needs no blank at all.
// The name may be given with a slash, a dash, both or neither, and the line may hold either sign.
// Rows with a NUL need the s suffix, because a plain literal would end at its first NUL.
const HasSwitchCase kHasSwitchCases[] = {
    {"inner slash form", uR"("p" /GETLIST /INIFILE "r")", u"/GETLIST", true,
     uR"("p" /INIFILE "r")"},
    {"name without slash", uR"("p" /GETLIST x)", u"GETLIST", true, uR"("p" x)"},
    {"name with dash", uR"("p" /GETLIST x)", u"-GETLIST", true, uR"("p" x)"},
    {"name with slash and dash", uR"("p" /GETLIST x)", u"/-GETLIST", true, uR"("p" x)"},
    {"dash form in the line", uR"("p" -HANGUP /INIFILE "r")", u"/HANGUP", true,
     uR"("p" /INIFILE "r")"},
    {"end form", uR"("p" /INIFILE "r" /GETLIST)", u"/GETLIST", true, uR"("p" /INIFILE "r")"},
    {"dash end form", uR"("p" x -GETLIST)", u"/GETLIST", true, uR"("p" x)"},
    {"end without a space before it", uR"("p" /INIFILE "r"/GETLIST)", u"/GETLIST", false,
     uR"("p" /INIFILE "r"/GETLIST)"},
    {"trailing space makes an inner form", uR"("p" /GETLIST )", u"/GETLIST", true, uR"("p" )"},
    {"case of A to Z is folded", uR"("p" /GetList x)", u"/getLIST", true, uR"("p" x)"},
    {"accented letters must match exactly", u"\"p\" /GET\u00C4 x", u"/get\u00E4", false,
     u"\"p\" /GET\u00C4 x"},
    {"accented letters that match", u"\"p\" /get\u00C4 x", u"/GET\u00C4", true, u"\"p\" x"},
    {"doubled switch removed twice", uR"("p" /GETLIST -GETLIST /GETLIST x)", u"/GETLIST", true,
     uR"("p" x)"},
    {"inner and end form together", uR"("p" /GETLIST x /GETLIST)", u"/GETLIST", true, uR"("p" x)"},
    {"end of a longer word", uR"("p" x/GETLIST y)", u"/GETLIST", true, uR"("p" xy)"},
    {"longer switch is not this one", uR"("p" /GETLISTS x)", u"/GETLIST", false,
     uR"("p" /GETLISTS x)"},
    {"absent", uR"("p" /ISCONNECTED)", u"/GETLIST", false, uR"("p" /ISCONNECTED)"},
    {"empty line", u"", u"/GETLIST", false, u""},
    // Quoted values and the program's path are never searched.
    {"inside an entry name", uR"("p" /GETUSERPASS /NAME "my -HANGUP link" /INIFILE "r")",
     u"/HANGUP", false, uR"("p" /GETUSERPASS /NAME "my -HANGUP link" /INIFILE "r")"},
    {"inside a password", uR"("p" /DIALUP /PASS "x/GETLIST y")", u"/GETLIST", false,
     uR"("p" /DIALUP /PASS "x/GETLIST y")"},
    {"inside a value at the end", uR"("p" /PASS "x /GETLIST")", u"/GETLIST", false,
     uR"("p" /PASS "x /GETLIST")"},
    {"value switch name in lower case", uR"("p" /pass "-HANGUP x")", u"/HANGUP", false,
     uR"("p" /pass "-HANGUP x")"},
    {"after a value holding it", uR"("p" /NAME "-HANGUP x" -HANGUP /INIFILE "r")", u"/HANGUP", true,
     uR"("p" /NAME "-HANGUP x" /INIFILE "r")"},
    {"quoted program path", uR"("C:\a -HANGUP b\raviriz32.exe" /GETLIST)", u"/HANGUP", false,
     uR"("C:\a -HANGUP b\raviriz32.exe" /GETLIST)"},
    {"bare program path", uR"(C:\x/GETLIST /ISCONNECTED)", u"/GETLIST", false,
     uR"(C:\x/GETLIST /ISCONNECTED)"},
    {"bare program path, switch after it", uR"(C:\raviriz32.exe /GETLIST)", u"/GETLIST", true,
     uR"(C:\raviriz32.exe)"},
    {"unclosed program path", uR"("C:\p /GETLIST x)", u"/GETLIST", false, uR"("C:\p /GETLIST x)"},
    // Lines as hosts send them: the program's path is shielded only where the line
    // really begins with it.
    {"parameters only, switch first", uR"(/GETLIST /INIFILE "r")", u"/GETLIST", true,
     uR"(/INIFILE "r")"},
    {"parameters only, dash switch first", u"-HANGUP x", u"/HANGUP", true, u"x"},
    {"parameters only, result path first", uR"(/INIFILE "r" /GETLIST)", u"/GETLIST", true,
     uR"(/INIFILE "r")"},
    // What such a line keeps once its result path is cut out: the command alone.
    {"command alone", u"/GETLIST", u"/GETLIST", true, u""},
    {"dash command alone", u"-hangup", u"/HANGUP", true, u""},
    {"another command alone", u"/GETLIST", u"/HANGUP", false, u"/GETLIST"},
    {"command alone with a blank before it", u" /GETLIST", u"/GETLIST", true, u""},
    {"command alone glued to a word", u"x/GETLIST", u"/GETLIST", false, u"x/GETLIST"},
    {"unquoted program path with blanks", uR"(C:\My -HANGUP Tools\raviriz32.exe /GETUSERPASS x)",
     u"/HANGUP", false, uR"(C:\My -HANGUP Tools\raviriz32.exe /GETUSERPASS x)"},
    {"command after an unquoted program path with blanks",
     uR"(C:\My -HANGUP Tools\raviriz32.exe /GETUSERPASS x)", u"/GETUSERPASS", true,
     uR"(C:\My -HANGUP Tools\raviriz32.exe x)"},
    {"program path alone", uR"(C:\My -HANGUP Tools\raviriz32.exe)", u"/HANGUP", false,
     uR"(C:\My -HANGUP Tools\raviriz32.exe)"},
    {"longer first word is not the program path", uR"(C:\My -HANGUP Tools\raviriz32.exe.old x)",
     u"/HANGUP", true, uR"(C:\My Tools\raviriz32.exe.old x)"},
    {"program path given bare", uR"(raviriz32.exe /GETLIST /INIFILE "r")", u"/GETLIST", true,
     uR"(raviriz32.exe /INIFILE "r")"},
    {"program path given relative", uR"(.\bin\raviriz32.exe -GETLIST)", u"/GETLIST", true,
     uR"(.\bin\raviriz32.exe)"},
    // A quote that belongs to no value shields nothing.
    {"password holding a quote", uR"("p" /DIALUP /PASS "ab"cd" /INIFILE "r")", u"/DIALUP", true,
     uR"("p" /PASS "ab"cd" /INIFILE "r")"},
    {"password holding a quote, last", uR"("p" /INIFILE "r" /PASS "ab"cd" /DIALUP)", u"/DIALUP",
     true, uR"("p" /INIFILE "r" /PASS "ab"cd")"},
    {"text after a password's quote is searched", uR"("p" /PASS "ab"cd -HANGUP x")", u"/HANGUP",
     true, uR"("p" /PASS "ab"cd x")"},
    {"stray quote before the command", uR"("p" x"y /GETLIST /INIFILE "r")", u"/GETLIST", true,
     uR"("p" x"y /INIFILE "r")"},
    {"stray quote after the command", uR"("p" /GETLIST x"y)", u"/GETLIST", true, uR"("p" x"y)"},
    {"unclosed value shields nothing", uR"("p" /PASS "abc /GETLIST x /GETLIST)", u"/GETLIST", true,
     uR"("p" /PASS "abc x)"},
    {"quoted text of no value switch is searched", uR"("p" "a -HANGUP b")", u"/HANGUP", true,
     uR"("p" "a b")"},
    {"a quote is never switch text", uR"("p" /a"b x)", u"/a\"b", false, uR"("p" /a"b x)"},
    {"value switch name inside another value", uR"("p" /NAME "a /PASS -HANGUP b" c)", u"/HANGUP",
     false, uR"("p" /NAME "a /PASS -HANGUP b" c)"},
    {"value switch without quotes takes the next quoted text",
     uR"("p" /USER bob /PASS "-HANGUP x")", u"/HANGUP", false,
     uR"("p" /USER bob /PASS "-HANGUP x")"},
    {"value without quotes is searched", uR"("p" /NAME abc -HANGUP x)", u"/HANGUP", true,
     uR"("p" /NAME abc x)"},
    {"value glued to the switch", uR"("p" /NAME "a"/GETLIST "b")", u"/GETLIST", true,
     uR"("p" /NAME "a""b")"},
    {"NUL inside the word", u"\"p\" /GET\0LIST x"s, u"/GETLIST", false, u"\"p\" /GET\0LIST x"s},
    {"NUL after the end form", u"\"p\" x /GETLIST\0"s, u"/GETLIST", false, u"\"p\" x /GETLIST\0"s},
    {"NUL after the inner form", u"\"p\" /GETLIST \0"s, u"/GETLIST", true, u"\"p\" \0"s},
    {"non-ASCII around", u"\"\u00E9\" /NAME \"\u00C4 /GETLIST \" /GETLIST", u"/GETLIST", true,
     u"\"\u00E9\" /NAME \"\u00C4 /GETLIST \""},
};

INSTANTIATE_TEST_SUITE_P(Cases, HasSwitchTest, testing::ValuesIn(kHasSwitchCases));

// An unquoted program path with blanks holds each command word in both forms: none is
// found there, and the command after the path still is.
TEST(HasSwitchProgramPath, UnquotedPathHoldingEachCommandWordIsNeverSearched) {
  // The loop variable is a std::u16string because the list deduces to pointers, which could not be
  // joined with + below.
  for (std::u16string word :
       {u"GETLIST", u"ISCONNECTED", u"RASINSTALLED", u"DIALUP", u"HANGUP", u"GETUSERPASS"}) {
    SCOPED_TRACE(std::string(word.begin(), word.end()));
    // For GETLIST this gives C:\a -GETLIST b /GETLIST c\raviriz32.exe: the dash and the slash form
    // each stand before a blank, where an unshielded search would cut them.
    const std::u16string program = u"C:\\a -" + word + u" b /" + word + u" c\\raviriz32.exe";
    // The command must differ from the word in the path, or the first call would rightly find it
    // after the path.
    const std::u16string command = word == u"GETLIST" ? u"/ISCONNECTED" : u"/GETLIST";
    std::u16string line = program + u" " + command;
    // The first call must leave the line whole, since the second one searches the same string.
    EXPECT_FALSE(HasSwitch(line, u"/" + word, program));
    EXPECT_EQ(line, program + u" " + command);
    EXPECT_TRUE(HasSwitch(line, command, program));
    EXPECT_EQ(line, program);
  }
}

// One call of ExtractSwitchValue: the line and the name going in, the value and the line expected
// back. An empty value stands both for a switch that is not there and for an empty pair of quotes;
// only lineAfter tells these apart.
struct ExtractCase {
  const char* what;
  std::u16string line;
  std::u16string name;
  std::u16string value;
  std::u16string lineAfter;
};

class ExtractSwitchValueTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractSwitchValueTest, TakesTheNextQuotedValue) {
  SCOPED_TRACE(GetParam().what);
  std::u16string line = GetParam().line;
  // The old content shows that a miss empties value instead of leaving what the caller had in it.
  std::u16string value = u"stale";
  ExtractSwitchValue(line, GetParam().name, value, kProgram);
  EXPECT_EQ(value, GetParam().value);
  EXPECT_EQ(line, GetParam().lineAfter);
}

// A hit cuts two pieces, the name and the quoted text with its quotes, and keeps the text around
// them. In "p" /NAME "entry" /GETUSERPASS the blanks before, between and after the pieces all
// stay, which makes three in a row. Blanks, tabs and NULs at both ends of the line are then
// trimmed. The name is matched as a prefix, so /NAME also matches /NAMEX and leaves the X, and a
// word without quotes is passed over in search of the next opening quote. Without a complete
// quoted text the line stays as it is.
const ExtractCase kExtractCases[] = {
    {"value at the end", uR"("p" /GETLIST /INIFILE "out\r.ini")", u"/INIFILE", uR"(out\r.ini)",
     uR"("p" /GETLIST)"},
    {"value in the middle", uR"("p" /NAME "entry" /GETUSERPASS)", u"/NAME", u"entry",
     uR"("p"   /GETUSERPASS)"},
    {"case of the name", uR"("p" /Name "e")", u"/nAME", u"e", uR"("p")"},
    {"absent", uR"("p" /GETLIST)", u"/NAME", u"", uR"("p" /GETLIST)"},
    {"empty name", uR"("p" "v")", u"", u"", uR"("p" "v")"},
    {"no opening quote", uR"("p" /NAME abc)", u"/NAME", u"", uR"("p" /NAME abc)"},
    {"no closing quote", uR"("p" /NAME "abc)", u"/NAME", u"", uR"("p" /NAME "abc)"},
    {"text passed over stays", uR"("p" /NAME x "v" y)", u"/NAME", u"v", uR"("p"  x  y)"},
    {"empty value", uR"("p" /NAME "" /X)", u"/NAME", u"", uR"("p"   /X)"},
    {"blanks in the value stay", uR"("p" /PASS "  a b  ")", u"/PASS", u"  a b  ", uR"("p")"},
    {"doubled: the first supplies the value", uR"("p" /NAME "a" /NAME "b")", u"/NAME", u"a",
     uR"("p"   /NAME "b")"},
    {"start of a longer word", uR"("p" /NAMEX "v")", u"/NAME", u"v", uR"("p" X)"},
    {"unquoted value takes the next one", uR"("p" /NAME abc /USER "u" /PASS "w")", u"/NAME", u"u",
     uR"("p"  abc /USER  /PASS "w")"},
    {"dash form is not a value switch", uR"("p" -NAME "v")", u"/NAME", u"", uR"("p" -NAME "v")"},
    {"blanks trimmed at both ends", u"\t\"p\" /X \"v\" \0 "s, u"/X", u"v", u"\"p\""},
    {"NUL and non-ASCII in the value", u"\"p\" /NAME \"a\0\u00E4\U0001F600\""s, u"/NAME",
     u"a\0\u00E4\U0001F600"s, u"\"p\""},
    // Quoted values and the program's path are never searched.
    {"name inside another value", uR"("p" /PASS "a/NAME" /NAME "e")", u"/NAME", u"e",
     uR"("p" /PASS "a/NAME")"},
    {"name only inside a value", uR"("p" /PASS "x /NAME "e")", u"/NAME", u"",
     uR"("p" /PASS "x /NAME "e")"},
    {"quoted program path", uR"("C:\x/NAME\p.exe" /NAME "e")", u"/NAME", u"e",
     uR"("C:\x/NAME\p.exe")"},
    {"bare program path", uR"(C:\x/NAME\p.exe /NAME "e")", u"/NAME", u"e", uR"(C:\x/NAME\p.exe)"},
    {"unquoted program path with blanks", uR"(C:\My -HANGUP Tools\raviriz32.exe /NAME "e")",
     u"/NAME", u"e", uR"(C:\My -HANGUP Tools\raviriz32.exe)"},
    {"parameters only, name first", uR"(/NAME "e" /GETUSERPASS)", u"/NAME", u"e", u"/GETUSERPASS"},
    {"parameters only, result path first", uR"(/INIFILE "r.ini" /GETLIST)", u"/INIFILE", u"r.ini",
     u"/GETLIST"},
    {"result path after a password holding a quote", uR"("p" /DIALUP /PASS "ab"cd" /INIFILE "r")",
     u"/INIFILE", u"r", uR"("p" /DIALUP /PASS "ab"cd")"},
    {"password holding a quote ends at it", uR"("p" /DIALUP /PASS "ab"cd" /INIFILE "r")", u"/PASS",
     u"ab", uR"("p" /DIALUP  cd" /INIFILE "r")"},
    {"stray quote before the name", uR"("p" x"y /INIFILE "r")", u"/INIFILE", u"r", uR"("p" x"y)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExtractSwitchValueTest, testing::ValuesIn(kExtractCases));

// Values holding switch text reach the command intact, in the order the dispatcher
// takes the switches apart: the result path, then the command, then its values.
TEST(SwitchSequence, DialUpValuesHoldingCommandTextStayIntact) {
  // The user name and the password hold /HANGUP, /GETLIST and /DIALUP with a blank after them, the
  // inner form that HasSwitch would cut if it searched there.
  std::u16string line =
      uR"("C:\raviriz32.exe" /DIALUP /NAME "Office" /USER "u /HANGUP x" /PASS "p/GETLIST q/DIALUP r" /INIFILE "C:\r.ini")";
  std::u16string path, name, user, pass;
  // Taking the path out also trims the line, so the closing quote of the password is now its last
  // character.
  ExtractSwitchValue(line, u"/INIFILE", path, kProgram);
  // Both words occur only inside values. A false match would not just give the wrong answer but
  // also cut text out of a value extracted below.
  EXPECT_FALSE(HasSwitch(line, u"/HANGUP", kProgram));
  EXPECT_FALSE(HasSwitch(line, u"/GETLIST", kProgram));
  // Cuts the word outside the quotes only; q/DIALUP r in the password must survive until /PASS is
  // read.
  EXPECT_TRUE(HasSwitch(line, u"/DIALUP", kProgram));
  ExtractSwitchValue(line, u"/NAME", name, kProgram);
  ExtractSwitchValue(line, u"/USER", user, kProgram);
  ExtractSwitchValue(line, u"/PASS", pass, kProgram);
  EXPECT_EQ(path, uR"(C:\r.ini)");
  EXPECT_EQ(name, u"Office");
  EXPECT_EQ(user, u"u /HANGUP x");
  EXPECT_EQ(pass, u"p/GETLIST q/DIALUP r");
  // The cut pieces leave blanks behind; the trimming at the last extraction removes them, since
  // nothing but the program's path is left before them.
  EXPECT_EQ(line, uR"("C:\raviriz32.exe")");
}

// A password holding a quote ends at that quote, as the grammar says, and hides nothing
// after it: the result path and the command are still found.
TEST(SwitchSequence, PasswordHoldingAQuoteKeepsTheRestOfTheLine) {
  // The grammar gives a quote no escape, so "ab"cd" is the value ab followed by the loose text
  // cd".
  std::u16string line = uR"(/DIALUP /NAME "x" /USER "u" /PASS "ab"cd" /INIFILE "r.ini")";
  std::u16string path, name, user, pass;
  ExtractSwitchValue(line, u"/INIFILE", path, kProgram);
  EXPECT_TRUE(HasSwitch(line, u"/DIALUP", kProgram));
  ExtractSwitchValue(line, u"/NAME", name, kProgram);
  ExtractSwitchValue(line, u"/USER", user, kProgram);
  ExtractSwitchValue(line, u"/PASS", pass, kProgram);
  EXPECT_EQ(path, u"r.ini");
  EXPECT_EQ(name, u"x");
  EXPECT_EQ(user, u"u");
  EXPECT_EQ(pass, u"ab");
  // The text after the password's closing quote belongs to no switch, so it stays to the end; only
  // the blanks around it are trimmed.
  EXPECT_EQ(line, uR"(cd")");
}

// Lines of parameters only (CreateProcessW with the program as its application name),
// taken apart in the dispatcher's order: the result path is cut out first, which leaves
// the command alone on the line, and the command is still found.
TEST(SwitchSequence, ParametersOnlyRunTheirCommand) {
  for (std::u16string line : {uR"(/GETLIST /INIFILE "r.ini")", uR"(/INIFILE "r.ini" /GETLIST)",
                              uR"(/INIFILE "r.ini" -GETLIST)"}) {
    SCOPED_TRACE(std::string(line.begin(), line.end()));
    std::u16string path;
    // For the second line the cut leaves two blanks before /GETLIST, and the trimming drops them.
    ExtractSwitchValue(line, u"/INIFILE", path, kProgram);
    EXPECT_EQ(path, u"r.ini");
    // The word now has a blank on neither side, so this needs the rule that a word filling the
    // whole line matches.
    EXPECT_TRUE(HasSwitch(line, u"/GETLIST", kProgram));
    EXPECT_EQ(line, u"");
  }
}

// Only /GETUSERPASS is a command here; -HANGUP is part of the entry's name.
TEST(SwitchSequence, EntryNameHoldingHangUpIsNotAHangUp) {
  std::u16string line = uR"("p" /GETUSERPASS /NAME "my -HANGUP link" /INIFILE "r")";
  std::u16string path, name;
  ExtractSwitchValue(line, u"/INIFILE", path, kProgram);
  EXPECT_FALSE(HasSwitch(line, u"/HANGUP", kProgram));
  EXPECT_TRUE(HasSwitch(line, u"/GETUSERPASS", kProgram));
  // The name is read after both searches, so it also shows that neither of them cut into the
  // quoted text.
  ExtractSwitchValue(line, u"/NAME", name, kProgram);
  EXPECT_EQ(name, u"my -HANGUP link");
}

}  // namespace
