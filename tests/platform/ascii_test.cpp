#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using plat::AsciiLower;
using plat::AsciiUpper;
using plat::EqualsIgnoreAsciiCase;
using plat::FindIgnoreAsciiCase;

// Only A-Z and a-z fold; the neighbours of both ranges and every code unit beyond
// ASCII stay as they are.
struct FoldCase {
  char16_t ch;
  char16_t lower;
  char16_t upper;
};

constexpr FoldCase kFoldCases[] = {
    {u'A', u'a', u'A'},
    {u'Z', u'z', u'Z'},
    {u'a', u'a', u'A'},
    {u'z', u'z', u'Z'},
    {u'@', u'@', u'@'},
    {u'[', u'[', u'['},
    {u'`', u'`', u'`'},
    {u'{', u'{', u'{'},
    {u'0', u'0', u'0'},
    {u'\u00C4', u'\u00C4', u'\u00C4'},
    {u'\u00E4', u'\u00E4', u'\u00E4'},
    {u'\uFF21', u'\uFF21', u'\uFF21'},
};

TEST(AsciiCase, FoldsLettersOnly) {
  for (const FoldCase& c : kFoldCases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(AsciiLower(c.ch), c.lower);
    EXPECT_EQ(AsciiUpper(c.ch), c.upper);
    if (c.ch < 0x80) {
      const auto byte = static_cast<char>(c.ch);
      EXPECT_EQ(AsciiLower(byte), static_cast<char>(c.lower));
      EXPECT_EQ(AsciiUpper(byte), static_cast<char>(c.upper));
    }
  }
}

TEST(AsciiCase, LeavesBytesAboveAsciiAlone) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(AsciiLower(static_cast<unsigned char>(byte)), byte);
    EXPECT_EQ(AsciiUpper(static_cast<char>(byte)), static_cast<char>(byte));
  }
}

struct EqualCase {
  std::string_view a;
  std::string_view b;
  bool equal;
};

constexpr EqualCase kEqualCases[] = {
    {"", "", true},        {"Dial", "dIAL", true},  {"StepMs", "STEPMS", true},
    {"abc", "abd", false}, {"abc", "abcd", false},  {"a", "", false},
    {"[", "{", false},     {"\xC4", "\xE4", false}, {"@", "`", false},
};

TEST(AsciiCase, ComparesBytesAndUtf16Alike) {
  for (const EqualCase& c : kEqualCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.equal);
    const std::u16string a(c.a.begin(), c.a.end());
    const std::u16string b(c.b.begin(), c.b.end());
    EXPECT_EQ(EqualsIgnoreAsciiCase(a, b), c.equal);
  }
}

struct FindCase {
  std::string_view text;
  std::string_view pattern;
  std::size_t from;
  std::size_t found;
};

constexpr std::size_t npos = std::string_view::npos;
constexpr FindCase kFindCases[] = {
    {"[Section]\r\nA=1", "[section]", 0, 0},
    {"x=1\r\n[SECTION]", "[section]", 0, 5},
    {"aXbxc", "X", 0, 1},
    {"aXbxc", "x", 2, 3},
    {"aXbxc", "xd", 0, npos},
    {"ab", "abc", 0, npos},
    {"abc", "", 1, 1},
    {"abc", "", 4, npos},
    {"12-12", "12", 1, 3},
};

TEST(AsciiCase, FindsThePatternIgnoringCase) {
  for (const FindCase& c : kFindCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.pattern));
    EXPECT_EQ(FindIgnoreAsciiCase(c.text, c.pattern, c.from), c.found);
  }
}

}  // namespace
