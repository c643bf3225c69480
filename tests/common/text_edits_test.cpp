/*
 * Checks three string helpers on short inputs: replacing a pattern without regard to ASCII case,
 * dropping one character throughout, and taking the end of a string. The rows lean on the edges,
 * such as empty arguments, a pattern longer than the text and counts out of range.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/mytool.h"

namespace {

using namespace std::string_literals;

TEST(ReplaceTextIgnoreCase, ReplacesEveryOccurrenceFoldingOnlyAsciiLetters) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
  // [ is 0x5B and { is 0x7B. They differ by 0x20 just as A and a do, so folding by that bit alone
  // would match them.
  const Case cases[] = {
      {"abc", "", "x", "abc"},
      {"", "a", "x", ""},
      {"abc", "z", "x", "abc"},
      {"aXa", "x", "--", "a--a"},
      {"Key key KEY", "key", "k", "k k k"},
      {"\xC4\xE4", "\xE4", "a",
       "\xC4"
       "a"},                     // accented letters compare exactly
      {"aaa", "aa", "b", "ba"},  // matches do not overlap
      {"ab", "a", "aa", "aab"},  // replaced text is not scanned again
      {"\\\\", "\\", "\\92", "\\92\\92"},
      {"x\0y\0"s, "\0"s, "0", "x0y0"},
      {"abab", "ab", "", ""},
      {"abcd", "abcde", "x", "abcd"},  // too few bytes left: no match
      {"[", "{", "x", "["},            // only a-z fold, not the bytes above Z
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceTextIgnoreCase(c.text, c.pattern, c.replacement), c.expected) << c.text;
  }
}

TEST(RemoveChar, DropsEveryOccurrence) {
  EXPECT_EQ(RemoveChar(u"#FF#80#00", u'#'), u"FF8000");
  EXPECT_EQ(RemoveChar(u"", u'#'), u"");
  EXPECT_EQ(RemoveChar(u"###", u'#'), u"");
  EXPECT_EQ(RemoveChar(u"abc", u'#'), u"abc");
}

TEST(RightText, TakesTheLastCharacters) {
  struct Case {
    std::u16string text;
    int count;
    std::u16string expected;
  };
  // A count past the length gives the whole text; zero and negative counts give nothing.
  const Case cases[] = {
      {u"raviriz32.exe", 4, u".exe"},
      {u"abc", 3, u"abc"},
      {u"abc", 10, u"abc"},
      {u"abc", 0, u""},
      {u"abc", -1, u""},
      {u"", 2, u""},
      {u"a\U0001F600", 1, u"\xDE00"},  // counts UTF-16 units
  };
  for (const auto& c : cases) EXPECT_EQ(RightText(c.text, c.count), c.expected);
}

}  // namespace
