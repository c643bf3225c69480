#include <gtest/gtest.h>

#include <string>

#include "common/mytool.h"

namespace {

using namespace std::string_literals;

struct HasSwitchCase {
  const char* what;
  std::u16string line;
  std::u16string name;
  bool found;
  std::u16string lineAfter;
};

void PrintTo(const HasSwitchCase& c, std::ostream* os) {
  *os << c.what;
}

class HasSwitchTest : public testing::TestWithParam<HasSwitchCase> {};

TEST_P(HasSwitchTest, FindsAndCutsEveryForm) {
  SCOPED_TRACE(GetParam().what);
  std::u16string line = GetParam().line;
  EXPECT_EQ(HasSwitch(line, GetParam().name), GetParam().found);
  EXPECT_EQ(line, GetParam().lineAfter);
}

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
    {"after a value holding it", uR"("p" /NAME "-HANGUP x" -HANGUP /INIFILE "r")", u"/HANGUP", true,
     uR"("p" /NAME "-HANGUP x" /INIFILE "r")"},
    {"quoted program path", uR"("C:\a -HANGUP b\raviriz32.exe" /GETLIST)", u"/HANGUP", false,
     uR"("C:\a -HANGUP b\raviriz32.exe" /GETLIST)"},
    {"bare program path", uR"(C:\x/GETLIST /ISCONNECTED)", u"/GETLIST", false,
     uR"(C:\x/GETLIST /ISCONNECTED)"},
    {"bare program path, switch after it", uR"(C:\raviriz32.exe /GETLIST)", u"/GETLIST", true,
     uR"(C:\raviriz32.exe)"},
    {"line that is only a switch is the program", u"/GETLIST", u"/GETLIST", false, u"/GETLIST"},
    {"unclosed quote shields the rest", uR"("p" /PASS "abc /GETLIST x /GETLIST)", u"/GETLIST",
     false, uR"("p" /PASS "abc /GETLIST x /GETLIST)"},
    {"unclosed program path", uR"("C:\p /GETLIST x)", u"/GETLIST", false, uR"("C:\p /GETLIST x)"},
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

struct ExtractCase {
  const char* what;
  std::u16string line;
  std::u16string name;
  std::u16string value;
  std::u16string lineAfter;
};

void PrintTo(const ExtractCase& c, std::ostream* os) {
  *os << c.what;
}

class ExtractSwitchValueTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractSwitchValueTest, TakesTheNextQuotedValue) {
  SCOPED_TRACE(GetParam().what);
  std::u16string line = GetParam().line;
  std::u16string value = u"stale";
  ExtractSwitchValue(line, GetParam().name, value);
  EXPECT_EQ(value, GetParam().value);
  EXPECT_EQ(line, GetParam().lineAfter);
}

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
};

INSTANTIATE_TEST_SUITE_P(Cases, ExtractSwitchValueTest, testing::ValuesIn(kExtractCases));

// Values holding switch text reach the command intact, in the order the dispatcher
// takes the switches apart: the result path, then the command, then its values.
TEST(SwitchSequence, DialUpValuesHoldingCommandTextStayIntact) {
  std::u16string line =
      uR"("C:\raviriz32.exe" /DIALUP /NAME "Office" /USER "u /HANGUP x" /PASS "p/GETLIST q/DIALUP r" /INIFILE "C:\r.ini")";
  std::u16string path, name, user, pass;
  ExtractSwitchValue(line, u"/INIFILE", path);
  EXPECT_FALSE(HasSwitch(line, u"/HANGUP"));
  EXPECT_FALSE(HasSwitch(line, u"/GETLIST"));
  EXPECT_TRUE(HasSwitch(line, u"/DIALUP"));
  ExtractSwitchValue(line, u"/NAME", name);
  ExtractSwitchValue(line, u"/USER", user);
  ExtractSwitchValue(line, u"/PASS", pass);
  EXPECT_EQ(path, uR"(C:\r.ini)");
  EXPECT_EQ(name, u"Office");
  EXPECT_EQ(user, u"u /HANGUP x");
  EXPECT_EQ(pass, u"p/GETLIST q/DIALUP r");
  EXPECT_EQ(line, uR"("C:\raviriz32.exe")");
}

TEST(SwitchSequence, EntryNameHoldingHangUpIsNotAHangUp) {
  std::u16string line = uR"("p" /GETUSERPASS /NAME "my -HANGUP link" /INIFILE "r")";
  std::u16string path, name;
  ExtractSwitchValue(line, u"/INIFILE", path);
  EXPECT_FALSE(HasSwitch(line, u"/HANGUP"));
  EXPECT_TRUE(HasSwitch(line, u"/GETUSERPASS"));
  ExtractSwitchValue(line, u"/NAME", name);
  EXPECT_EQ(name, u"my -HANGUP link");
}

}  // namespace
