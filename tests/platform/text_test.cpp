/*
 * Checks the conversions between UTF-16, UTF-8 and the ANSI code page, the comparison of ANSI
 * strings, and the choice of code page from the locale variables. Results that depend on the ANSI
 * code page are checked under a pin, held by a fixture or by the test itself, so the machine's
 * locale does not affect them. The plain UTF-8 conversions need no pin. The locale tests at the
 * end change environment variables instead, each under an object that saves them. Most tests walk
 * a table of inputs and expected results.
 */
#include "platform/text.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/posix/testing.h"
#include "tests/support/code_page.h"

namespace {

using plat::AnsiToUnicode;
using plat::CompareAnsi;
using plat::UnicodeToAnsi;
using plat::Utf16ToUtf8;
using plat::Utf8ToUtf16;

using test_support::PinnedAnsiCodePage;

// The tests of Windows-1252 as the ANSI code page.
class Windows1252Test : public testing::Test {
  // Googletest builds a new fixture object for each test, so the pin is in place before the body
  // runs and lasts no longer than that test.
  const PinnedAnsiCodePage pin_{plat::kCodePageWindows1252};
};

TEST_F(Windows1252Test, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::u16string text = AnsiToUnicode(all);
  // One UTF-16 unit for each byte: a round trip alone would not show that no byte was merged with
  // its neighbour or dropped on the way.
  ASSERT_EQ(text.size(), all.size());
  EXPECT_EQ(UnicodeToAnsi(text), all);
}

// One byte of the code page and the character it stands for, checked in both directions.
struct AnsiMapping {
  unsigned char byte;
  char16_t character;
};

// Googletest finds this by argument-dependent lookup and uses it to describe a failing parameter.
// The byte is printed as an int, since an unsigned char would be streamed as a raw character,
// unreadable for values such as 0x81.
void PrintTo(const AnsiMapping& m, std::ostream* os) {
  *os << "byte " << int{m.byte};
}

// A parameterised test needs a fixture derived from TestWithParam, so the pin is repeated here
// rather than taken from Windows1252Test.
class AnsiMappingTest : public testing::TestWithParam<AnsiMapping> {
  const PinnedAnsiCodePage pin_{plat::kCodePageWindows1252};
};

TEST_P(AnsiMappingTest, MapsBothWays) {
  std::string byte(1, static_cast<char>(GetParam().byte));
  EXPECT_EQ(AnsiToUnicode(byte), std::u16string(1, GetParam().character));
  EXPECT_EQ(UnicodeToAnsi(std::u16string(1, GetParam().character)), byte);
}

// From 0xA0 up a byte equals its code point, but between 0x80 and 0x9F most do not: 0x80 is
// U+20AC. The undefined bytes there map to the control characters of the same number, without
// which the round trip of all 256 bytes could not hold.
INSTANTIATE_TEST_SUITE_P(Windows1252, AnsiMappingTest,
                         testing::Values(AnsiMapping{0x41, u'A'}, AnsiMapping{0x00, u'\0'},
                                         AnsiMapping{0x80, u'\u20AC'}, AnsiMapping{0x8A, u'\u0160'},
                                         AnsiMapping{0x9F, u'\u0178'}, AnsiMapping{0xA0, u'\u00A0'},
                                         AnsiMapping{0xE4, u'\u00E4'}, AnsiMapping{0xFF, u'\u00FF'},
                                         // the five bytes the code page leaves undefined
                                         AnsiMapping{0x81, u'\u0081'}, AnsiMapping{0x8D, u'\u008D'},
                                         AnsiMapping{0x8F, u'\u008F'}, AnsiMapping{0x90, u'\u0090'},
                                         AnsiMapping{0x9D, u'\u009D'}));

// U+0080 has no byte because 0x80 is taken by the euro sign, while U+0081 does have one. A
// surrogate pair gives a single question mark, and the flag tells a replaced character from a
// question mark that was in the text.
TEST_F(Windows1252Test, CharactersItLacksBecomeQuestionMarks) {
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
    // Filled beforehand to show that the old content is replaced rather than appended to, even for
    // empty text, and that the bytes are delivered when the result is false too.
    std::string bytes = "stale";
    EXPECT_EQ(plat::TryUnicodeToAnsi(c.text, bytes), c.exact);
    EXPECT_EQ(bytes, c.expected);
  }
}

// A surrogate without its partner is encoded as U+FFFD, the bytes EF BF BD, and the unit after it
// is still read by itself: D800 followed by z keeps the z.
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

// E2 82 is the valid start of a three-byte character, so the cut-off pair gives one U+FFFD. C0 can
// start nothing, and A0 may not follow ED, so in those sequences each byte is replaced separately:
// C0 80 gives two and ED A0 80 gives three.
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

// Folding follows the letters of the code page, not a fixed distance: 8A and 9A are 0x10 apart, 9F
// and FF 0x60, while D7 and F7 are 0x20 apart and still differ. Bytes compare as unsigned, so z
// (7A) comes before E4, and when one string is the start of the other the shorter comes first.
TEST_F(Windows1252Test, CompareAnsiOrdersBytesAfterFoldingTheCodePageLetters) {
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
    // Swapping the arguments must flip the sign, which also pins the result to exactly -1, 0 or 1
    // in both directions.
    EXPECT_EQ(CompareAnsi(c.right, c.left, c.ignoreCase), -c.expected);
  }
}

// --- UTF-8 (65001) as the ANSI code page, as a UTF-8 locale gives it ---

class Utf8CodePageTest : public testing::Test {
  const PinnedAnsiCodePage pin_{plat::kCodePageUtf8};
};

// A lone surrogate becomes a question mark here, as under Windows-1252, and not the U+FFFD that
// Utf16ToUtf8 writes. Two in the wrong order do not form a pair, so each gets its own.
TEST_F(Utf8CodePageTest, TextBecomesUtf8AndOnlyALoneSurrogateIsLacking) {
  struct Case {
    std::u16string text;
    std::string expected;
    bool exact;  // what TryUnicodeToAnsi reports
  };
  const Case cases[] = {
      {u"\u041E\u0444\u0438\u0441 VPN", "\xD0\x9E\xD1\x84\xD0\xB8\xD1\x81 VPN", true},
      {u"\u6771\u4EAC", "\xE6\x9D\xB1\xE4\xBA\xAC", true},
      {u"B\u00FCro \u20AC", "B\xC3\xBCro \xE2\x82\xAC", true},
      {u"\u0081", "\xC2\x81", true},  // a C1 control is a character too
      {u"a\U0001F600b",
       "a\xF0\x9F\x98\x80"
       "b",
       true},                                          // a pair: four bytes
      {std::u16string(u"x\xD800y"), "x?y", false},     // lone high surrogate
      {std::u16string(u"\xDC80\xD800"), "??", false},  // lone surrogates, each one '?'
      {u"what?", "what?", true},
      {std::u16string(1, u'\0'), std::string(1, '\0'), true},
      {u"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeToAnsi(c.text), c.expected);
    std::string bytes = "stale";
    EXPECT_EQ(plat::TryUnicodeToAnsi(c.text, bytes), c.exact);
    EXPECT_EQ(bytes, c.expected);
  }
}

// Invalid input is replaced as in Utf8ToUtf16: E9 at the end is the start of an unfinished
// character and gives one U+FFFD, while 80 81 are two stray trail bytes and give two.
TEST_F(Utf8CodePageTest, BytesDecodeAsUtf8WithEachInvalidSequenceOneReplacement) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {"\xD0\x9C\xD0\xBE", u"\u041C\u043E"},
      {"caf\xE9", u"caf\uFFFD"},  // Windows-1252's e acute is no UTF-8
      {"\xE2\x82z", u"\uFFFDz"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\x80\x81", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiToUnicode(c.bytes), c.expected) << c.bytes;
}

// Even E2, which starts a three-byte UTF-8 character, is not a lead byte: the term covers
// characters of exactly two bytes, and UTF-8 ones run from one to four.
TEST_F(Utf8CodePageTest, NoByteLeadsADoubleByteCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_FALSE(plat::IsAnsiLeadByte(static_cast<char>(byte))) << byte;
  }
}

// The two forms of A diaeresis share the byte C3 and differ in 84 against A4, so the result is -1
// whether or not case is ignored. Comparing bytes gives code point order, since C3 BF (U+00FF)
// sorts before C4 80 (U+0100).
TEST_F(Utf8CodePageTest, CompareAnsiFoldsOnlyAToZ) {
  struct Case {
    std::string left, right;
    bool ignoreCase;
    int expected;
  };
  const Case cases[] = {
      {"Office", "OFFICE", true, 0},
      {"Office", "OFFICE", false, 1},
      {"\xC3\x84", "\xC3\xA4", true, -1},  // A diaeresis against a diaeresis: not folded
      {"\xC3\x84", "\xC3\xA4", false, -1},
      {"z", "\xC3\xA4", true, -1},                // bytes, so code points, in order
      {"\xC3\xBF", "\xC4\x80", true, -1},         // U+00FF before U+0100
      {"\xD0\x9E\xD1\x84", "\xD0\x9E", true, 1},  // a prefix sorts first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareAnsi(c.left, c.right, c.ignoreCase), c.expected)
        << c.left << " vs " << c.right;
    EXPECT_EQ(CompareAnsi(c.right, c.left, c.ignoreCase), -c.expected);
  }
}

// Scrambled bytes become characters through Windows-1252 in either code page, so every
// byte is one character and comes back whole.
TEST(OpaqueBytes, EveryByteIsItsWindows1252CharacterInEitherCodePage) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::u16string windows1252;
  {
    // The inner scope ends this pin before the loop sets its own. The reference text has to come
    // from Windows-1252, as AnsiToUnicode under UTF-8 would turn the high bytes into U+FFFD and
    // lose them.
    const PinnedAnsiCodePage pin(plat::kCodePageWindows1252);
    windows1252 = AnsiToUnicode(all);
  }
  for (unsigned codePage : {plat::kCodePageWindows1252, plat::kCodePageUtf8}) {
    SCOPED_TRACE(codePage);
    const PinnedAnsiCodePage pin(codePage);
    EXPECT_EQ(plat::OpaqueBytesToUnicode(all), windows1252);
  }
}

// --- Which code page the locale gives ---

TEST(LocaleAnsiCodePage, FollowsTheCLibrarysOrderOfVariables) {
  // A null value leaves that variable unset for the row.
  struct Case {
    const char* label;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* lcMessages;
    unsigned expected;
  };
  const unsigned kUtf8 = plat::kCodePageUtf8, k1252 = plat::kCodePageWindows1252;
  // The first variable set among LC_ALL, LC_CTYPE and LANG decides, so LC_ALL=C hides UTF-8 in the
  // other two, and LC_MESSAGES has no say. The last row shows that a name ending in UTF-8 is not
  // enough: the system must have the locale.
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, nullptr, k1252},
      {"LANG UTF-8", nullptr, nullptr, "C.UTF-8", nullptr, kUtf8},
      {"LANG C", nullptr, nullptr, "C", nullptr, k1252},
      {"LANG POSIX", nullptr, nullptr, "POSIX", nullptr, k1252},
      {"LC_CTYPE before LANG", nullptr, "C", "C.UTF-8", nullptr, k1252},
      {"LC_CTYPE UTF-8", nullptr, "C.UTF-8", "C", nullptr, kUtf8},
      {"LC_ALL before both", "C.UTF-8", "C", "C", nullptr, kUtf8},
      {"LC_ALL C", "C", "C.UTF-8", "C.UTF-8", nullptr, k1252},
      {"another category", nullptr, nullptr, nullptr, "C.UTF-8", k1252},
      {"a locale the system lacks", nullptr, nullptr, "xx_NOWHERE.UTF-8", nullptr, k1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Made anew for each row: null values are skipped below, so a variable left over from the row
    // before would change the outcome.
    const test_support::SavedLocaleEnvironment environment;
    // The order must match kNames, because the loop pairs names and values by index.
    const char* values[] = {c.lcAll, c.lcCtype, c.lang, c.lcMessages};
    for (std::size_t i = 0; i < std::size(values); ++i) {
      if (values[i]) ::setenv(test_support::SavedLocaleEnvironment::kNames[i], values[i], 1);
    }
    EXPECT_EQ(plat::LocaleAnsiCodePage(), c.expected);
  }
}

TEST(LocaleAnsiCodePage, LeavesTheProcesssLocaleAsItWas) {
  const test_support::SavedLocaleEnvironment environment;
  ::setenv("LANG", "C.UTF-8", 1);
  // Copied into a string, because a later setlocale call may overwrite the buffer it returned. A
  // null locale only asks for the current one.
  const std::string before = ::setlocale(LC_ALL, nullptr);
  // Getting UTF-8 shows that LANG was really consulted, so the comparison that follows is made
  // after a lookup that took effect.
  EXPECT_EQ(plat::LocaleAnsiCodePage(), plat::kCodePageUtf8);
  EXPECT_EQ(::setlocale(LC_ALL, nullptr), before);
}

}  // namespace
