/*
 * Checks the UTF-16 helpers at the edges where a value changes kind: the classifiers at the bounds
 * of the surrogate ranges, the decoder on whole pairs and lone halves, and the encoder by decoding
 * its own output. A decoded character is compared together with the number of units it takes, so a
 * wrong length fails just as a wrong value does.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/printers.h"

namespace {

using plat::DecodeUtf16At;
using plat::Utf16Character;

TEST(Utf16, SurrogateRangesEndWhereTheyShould) {
  EXPECT_FALSE(plat::IsSurrogate(0xD7FF));
  EXPECT_TRUE(plat::IsHighSurrogate(0xD800));
  EXPECT_TRUE(plat::IsHighSurrogate(0xDBFF));
  EXPECT_FALSE(plat::IsHighSurrogate(0xDC00));
  EXPECT_TRUE(plat::IsLowSurrogate(0xDC00));
  EXPECT_TRUE(plat::IsLowSurrogate(0xDFFF));
  EXPECT_FALSE(plat::IsLowSurrogate(0xDBFF));
  EXPECT_FALSE(plat::IsSurrogate(0xE000));
  // Cut to 16 bits this value would be 0xD800, so the check fails if the argument is narrowed
  // before the comparison.
  EXPECT_FALSE(plat::IsSurrogate(0x1D800));  // a code point, not a unit
}

TEST(Utf16, DecodesAPairAsOneCharacterAndEveryOtherUnitAsItself) {
  struct Case {
    std::u16string text;
    std::size_t index;
    Utf16Character character;
  };
  const Case cases[] = {
      {u"a", 0, {U'a', 1}},
      {u"\uFFFF", 0, {0xFFFF, 1}},
      {u"\U00010000", 0, {0x10000, 2}},
      {u"x\U0010FFFF", 1, {0x10FFFF, 2}},
      {u"\U0001F600", 1, {0xDE00, 1}},             // the pair's low half alone
      {{char16_t{0xD800}}, 0, {0xD800, 1}},        // a high surrogate at the end
      {{char16_t{0xD800}, u'a'}, 0, {0xD800, 1}},  // followed by no low one
      {{char16_t{0xDBFF}, char16_t{0xDBFF}}, 0, {0xDBFF, 1}},
      {{char16_t{0xDC00}, char16_t{0xD800}}, 0, {0xDC00, 1}},  // the halves reversed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeUtf16At(c.text, c.index), c.character) << "index " << c.index;
  }
}

TEST(Utf16, AppendedCodePointsDecodeBack) {
  // The values step from 0xD7FF to 0xE000 because those between are surrogates.
  for (const char32_t codePoint :
       {0x0u, 0x7Fu, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
    // The leading x shows that the text is extended, not replaced: 0xFFFF brings it to 2 units,
    // 0x10000 to 3.
    std::u16string text = u"x";
    plat::AppendUtf16(text, codePoint);
    const std::size_t units = codePoint < 0x10000 ? 1 : 2;
    ASSERT_EQ(text.size(), 1 + units) << std::hex << static_cast<std::uint32_t>(codePoint);
    EXPECT_EQ(DecodeUtf16At(text, 1), (Utf16Character{codePoint, units}));
  }
}

}  // namespace
