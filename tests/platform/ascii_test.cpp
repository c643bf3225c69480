/*
 * Runs the ASCII case folding, the comparison and search that ignore case, and the hex digit
 * reader over tables that hold each input beside its expected result. Folding, comparing and hex
 * digits are tried both on narrow bytes and on UTF-16 units from the same rows, so the two widths
 * are held to one answer. What matters throughout is where folding stops: at the neighbours of the
 * letter ranges and at everything past ASCII.
 */
#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using plat::AsciiHexDigitValue;
using plat::AsciiLower;
using plat::AsciiUpper;
using plat::EqualsIgnoreAsciiCase;
using plat::FindIgnoreAsciiCase;

// Only A-Z and a-z fold; the neighbours of both ranges and every code unit beyond
// ASCII stay as they are. Character by character: each one, lowered and raised.
constexpr std::u16string_view kCharacters = u"AZaz@[`{0\u00C4\u00E4\uFF21";
// Read by index beside kCharacters: unit i here is what unit i there must become, so a character
// added to one string has to be added to all three.
constexpr std::u16string_view kLowered = u"azaz@[`{0\u00C4\u00E4\uFF21";
constexpr std::u16string_view kRaised = u"AZAZ@[`{0\u00C4\u00E4\uFF21";

TEST(AsciiCase, FoldsLettersOnly) {
  for (std::size_t i = 0; i < kCharacters.size(); ++i) {
    const char16_t ch = kCharacters[i];
    SCOPED_TRACE(static_cast<int>(ch));
    EXPECT_EQ(AsciiLower(ch), kLowered[i]);
    EXPECT_EQ(AsciiUpper(ch), kRaised[i]);
    // Only ASCII units survive the cast to char: U+FF21 would be cut down to 0x21, an exclamation
    // mark, and test something else.
    if (ch < 0x80) {
      EXPECT_EQ(AsciiLower(static_cast<char>(ch)), static_cast<char>(kLowered[i]));
      EXPECT_EQ(AsciiUpper(static_cast<char>(ch)), static_cast<char>(kRaised[i]));
    }
  }
}

TEST(AsciiCase, LeavesBytesAboveAsciiAlone) {
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
  // not end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(AsciiLower(static_cast<unsigned char>(byte)), byte);
    EXPECT_EQ(AsciiUpper(static_cast<char>(byte)), static_cast<char>(byte));
  }
}

// An empty value, written {} in the table, means that the character is no hex digit.
struct HexCase {
  char16_t ch;
  std::optional<int> value;
};

// Both letter cases count; the neighbours of each range and look-alikes beyond ASCII
// (a full-width digit and letter) do not.
constexpr HexCase kHexCases[] = {
    {u'0', 0},  {u'9', 9},  {u'A', 10}, {u'F', 15}, {u'a', 10},      {u'f', 15},
    {u'/', {}}, {u':', {}}, {u'@', {}}, {u'G', {}}, {u'`', {}},      {u'g', {}},
    {u'x', {}}, {u' ', {}}, {u'$', {}}, {u'-', {}}, {u'\uFF10', {}}, {u'\uFF21', {}},
};

TEST(AsciiHexDigit, ValuesOfBothCasesOnly) {
  for (const HexCase& c : kHexCases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(AsciiHexDigitValue(c.ch), c.value);
    if (c.ch < 0x80) {
      EXPECT_EQ(AsciiHexDigitValue(static_cast<char>(c.ch)), c.value);
    }
  }
}

struct EqualCase {
  std::string_view a;
  std::string_view b;
  bool equal;
};

// "[" and "{", "@" and "`", and the bytes 0xC4 and 0xE4 differ by 0x20 just as "A" and "a" do, so
// a fold that merely masks that bit would call them equal.
constexpr EqualCase kEqualCases[] = {
    {"", "", true},        {"Dial", "dIAL", true},  {"StepMs", "STEPMS", true},
    {"abc", "abd", false}, {"abc", "abcd", false},  {"a", "", false},
    {"[", "{", false},     {"\xC4", "\xE4", false}, {"@", "`", false},
};

TEST(AsciiCase, ComparesBytesAndUtf16Alike) {
  for (const EqualCase& c : kEqualCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.equal);
    // Widened unit by unit without decoding, so the two bytes above ASCII stay unequal here too.
    const std::u16string a(c.a.begin(), c.a.end());
    const std::u16string b(c.b.begin(), c.b.end());
    EXPECT_EQ(EqualsIgnoreAsciiCase(a, b), c.equal);
  }
}

// The result counts from the start of the text, not from the starting offset: "12" in "12-12" from
// 1 is found at 3. An empty pattern is found at the offset itself, unless that lies past the end,
// as 4 does in "abc".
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
