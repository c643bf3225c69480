#include <gtest/gtest.h>

#include <string>

#include "common/mytool.h"

namespace {

using namespace std::string_literals;

TEST(ReplaceTextIgnoreCase, ReplacesEveryOccurrenceFoldingOnlyAsciiLetters) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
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

}  // namespace
