/*
 * Checks the conversions between text and numbers or colours with tables of inputs and results.
 * The functions differ in how they treat bad input: IntFromText returns the caller's default, the
 * hexadecimal readers throw EConvertError and HtmlColorToColor returns 0. The calls share no
 * state, so the rows can stand in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/mytool.h"
#include "framework/exceptions.h"

namespace {

TEST(DigitsOnly, KeepsDecimalDigitsInOrder) {
  EXPECT_EQ(DigitsOnly(u"a1b2.3-x"), u"123");
  EXPECT_EQ(DigitsOnly(u""), u"");
  // U+0661 is a digit in Unicode, so a general character test for digits would wrongly keep it.
  EXPECT_EQ(DigitsOnly(u"abc \u0661"), u"");  // only ASCII digits count
}

struct IntCase {
  std::u16string text;
  std::int32_t defaultValue;
  std::int32_t expected;
};

TEST(IntFromText, Cases) {
  // Characters other than digits are dropped, so "12.5" gives 125. A minus counts when it is the
  // first character after blanks: " -3px" gives -3, but "x-7" gives 7. Without digits, or with a
  // value above 2147483647 before the sign, the default is returned; this is why "-2147483648"
  // gives 9 although 32 bits could hold it.
  const IntCase cases[] = {{u"12.5", 0, 125},
                           {u"", 7, 7},
                           {u"abc", 7, 7},
                           {u" -3px", 0, -3},
                           {u"2147483648", 5, 5},
                           {u"2147483647", 0, 2147483647},
                           {u"-2147483647", 0, -2147483647},
                           {u"-2147483648", 9, 9},
                           {u"1,000", 0, 1000},
                           {u"+4", 0, 4},
                           {u"\t\n -7", 0, -7},
                           {u"x-7", 0, 7},
                           {u"0000065", 0, 65},
                           {u"99999999999999999999999", 3, 3},
                           {u"- 5", 0, -5},
                           {u"-", 4, 4}};
  for (const IntCase& c : cases) {
    EXPECT_EQ(IntFromText(c.text, c.defaultValue), c.expected)
        << std::string(c.text.begin(), c.text.end());
  }
}

TEST(HexDigitValue, UpperCaseDigitsOnly) {
  EXPECT_EQ(HexDigitValue(u'0'), 0);
  EXPECT_EQ(HexDigitValue(u'9'), 9);
  EXPECT_EQ(HexDigitValue(u'A'), 10);
  EXPECT_EQ(HexDigitValue(u'F'), 15);
  // U+FF10 is the full-width zero, which looks like a digit but is not one here.
  for (char16_t bad : {u'a', u'f', u'G', u'x', u' ', u'$', u'\0', u'\uFF10'}) {
    EXPECT_THROW(HexDigitValue(bad), framework::EConvertError) << static_cast<int>(bad);
  }
}

TEST(HexToInt, Cases) {
  // One "$" and then a prefix ending in "x" are skipped, and the character before the "x" need not
  // be a zero: "zx10" gives 16. Lower-case letters are accepted, unlike in HexDigitValue. Digits
  // beyond eight push the highest ones out: "1FFFFFFFF" keeps FFFFFFFF, which is -1 as a signed
  // number. A prefix with nothing after it gives 0.
  const std::pair<std::u16string, std::int32_t> cases[] = {{u"0x1F", 31},
                                                           {u"$ff", 255},
                                                           {u"FFFFFFFF", -1},
                                                           {u"", 0},
                                                           {u"$0X1F", 31},
                                                           {u"zx10", 16},
                                                           {u"1FFFFFFFF", -1},
                                                           {u"$", 0},
                                                           {u"0x", 0},
                                                           {u"7fffffff", 2147483647},
                                                           {u"80000000", -2147483647 - 1}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(HexToInt(text), expected) << std::string(text.begin(), text.end());
  }
}

TEST(HexToInt, NonHexCharacterIsAConversionError) {
  // "$$1" fails because a second "$" is not skipped, and "-1" because no sign is read.
  for (std::u16string bad : {u"G1", u"1 2", u"-1", u"$$1", u"0x1G"}) {
    EXPECT_THROW(HexToInt(bad), framework::EConvertError);
  }
}

TEST(HtmlColorToColor, ReadsRedGreenBlueIntoLowToHighBytes) {
  // Each pair of digits fills one byte, red lowest: FF, 80, 00 become 0x0080FF. Characters after
  // the sixth are ignored. A short text fills what it can: "ABC" gives AB for red and C for green,
  // hence 0xCAB. One bad character among the first six makes the whole colour 0, not just its own
  // byte.
  const std::pair<std::u16string, plat::TColor> cases[] = {{u"FF8000", 0x0080FF},
                                                           {u"0000FF", 0xFF0000},
                                                           {u"ff8000", 0x0080FF},
                                                           {u"FF0000", 0x0000FF},
                                                           {u"123456789", 0x563412},
                                                           {u"red", 0},
                                                           {u"", 0},
                                                           {u"F", 0x0F},
                                                           {u"ABC", 0xCAB},
                                                           {u"12345G", 0},
                                                           {u"-12345", 0},
                                                           {u"12 456", 0}};
  for (const auto& [text, expected] : cases) {
    // The text is narrowed character by character for the message, which is enough because the
    // rows are plain ASCII.
    EXPECT_EQ(HtmlColorToColor(text), expected) << std::string(text.begin(), text.end());
  }
}

TEST(MaxOf, LargerOfTwo) {
  EXPECT_EQ(MaxOf(1, 2), 2);
  EXPECT_EQ(MaxOf(2, 1), 2);
  // With two negative numbers the larger is the one nearer to zero, so a comparison by magnitude
  // would fail here.
  EXPECT_EQ(MaxOf(-5, -7), -5);
  EXPECT_EQ(MaxOf(3, 3), 3);
}

TEST(BoolToDigit, IsOneOrZero) {
  EXPECT_EQ(BoolToDigit(true), u"1");
  EXPECT_EQ(BoolToDigit(false), u"0");
}

}  // namespace
