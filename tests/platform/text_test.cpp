#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plat::AnsiToUnicode;
using plat::CompareAnsi;
using plat::UnicodeToAnsi;
using plat::Utf16ToUtf8;
using plat::Utf8ToUtf16;

TEST(AnsiCodePage, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::u16string text = AnsiToUnicode(all);
  ASSERT_EQ(text.size(), all.size());
  EXPECT_EQ(UnicodeToAnsi(text), all);
}

struct AnsiMapping {
  unsigned char byte;
  char16_t character;
};

void PrintTo(const AnsiMapping& m, std::ostream* os) {
  *os << "byte " << int{m.byte};
}

class AnsiMappingTest : public testing::TestWithParam<AnsiMapping> {};

TEST_P(AnsiMappingTest, MapsBothWays) {
  std::string byte(1, static_cast<char>(GetParam().byte));
  EXPECT_EQ(AnsiToUnicode(byte), std::u16string(1, GetParam().character));
  EXPECT_EQ(UnicodeToAnsi(std::u16string(1, GetParam().character)), byte);
}

INSTANTIATE_TEST_SUITE_P(Windows1252, AnsiMappingTest,
                         testing::Values(AnsiMapping{0x41, u'A'}, AnsiMapping{0x00, u'\0'},
                                         AnsiMapping{0x80, u'\u20AC'}, AnsiMapping{0x8A, u'\u0160'},
                                         AnsiMapping{0x9F, u'\u0178'}, AnsiMapping{0xA0, u'\u00A0'},
                                         AnsiMapping{0xE4, u'\u00E4'}, AnsiMapping{0xFF, u'\u00FF'},
                                         // the five bytes the code page leaves undefined
                                         AnsiMapping{0x81, u'\u0081'}, AnsiMapping{0x8D, u'\u008D'},
                                         AnsiMapping{0x8F, u'\u008F'}, AnsiMapping{0x90, u'\u0090'},
                                         AnsiMapping{0x9D, u'\u009D'}));

TEST(AnsiCodePage, CharactersItLacksBecomeQuestionMarks) {
  struct Case {
    std::u16string text;
    std::string expected;
    bool exact;  // what TryUnicodeToAnsi reports
  };
  const Case cases[] = {
      {u"\u0100", "?", false},                      // Latin Extended-A
      {u"\u4E2D", "?", false},                      // CJK
      {u"\u0080", "?", false},                      // C1 control that 0x80 does not stand for
      {u"a\U0001F600b", "a?b", false},              // a surrogate pair is one character
      {std::u16string(u"x\xD800y"), "x?y", false},  // lone surrogate
      {u"\u03A9mega", "?mega", false},              // a password that would change
      {u"what?", "what?", true},                    // a question mark of its own
      {u"B\u00FCro \u20AC", "B\xFCro \x80", true},
      {u"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeToAnsi(c.text), c.expected);
    std::string bytes = "stale";
    EXPECT_EQ(plat::TryUnicodeToAnsi(c.text, bytes), c.exact);
    EXPECT_EQ(bytes, c.expected);
  }
}

TEST(Utf8, EncodesUtf16) {
  struct Case {
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {u"", ""},
      {u"A", "A"},
      {std::u16string(1, u'\0'), std::string(1, '\0')},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string(u"\xD800"), "\xEF\xBF\xBD"},                    // lone high surrogate
      {std::u16string(u"a\xDC00"), "a\xEF\xBF\xBD"},                  // lone low surrogate
      {std::u16string(u"\xD800z"), "\xEF\xBF\xBDz"},                  // high without its low
      {std::u16string(u"\xDC00\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in wrong order
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.text), c.expected);
}

TEST(Utf8, DecodesValidTextAndReplacesEachMaximalInvalidSequence) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"", u""},
      {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong NUL
      {"\xE2\x82", u"\uFFFD"},                            // truncated at the end
      {"\xE2\x82z", u"\uFFFDz"},                          // truncated before ASCII
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80", u"\uFFFD"},                                // stray trail byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected) << c.bytes;
}

TEST(CompareAnsi, OrdersBytesAfterFoldingTheCodePageLetters) {
  struct Case {
    std::string left, right;
    bool ignoreCase;
    int expected;
  };
  const Case cases[] = {
      {"a", "a", false, 0},
      {"A", "a", false, -1},
      {"A", "a", true, 0},
      {"abc", "ABD", true, -1},
      {"\xC4", "\xE4", true, 0},  // A diaeresis, both cases
      {"\xC4", "\xE4", false, -1},
      {"\x8A", "\x9A", true, 0},   // S caron
      {"\x9F", "\xFF", true, 0},   // Y diaeresis
      {"\xD7", "\xF7", true, -1},  // multiplication and division signs are not letters
      {"ab", "abc", true, -1},
      {"abc", "ab", false, 1},
      {"", "", true, 0},
      {std::string("a\0b", 3), std::string("a\0c", 3), false, -1},  // NUL is a byte like others
      {std::string("a\0", 2), "a", false, 1},
      {"z", "\xE4", true, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareAnsi(c.left, c.right, c.ignoreCase), c.expected)
        << c.left << " vs " << c.right;
    EXPECT_EQ(CompareAnsi(c.right, c.left, c.ignoreCase), -c.expected);
  }
}

}  // namespace
