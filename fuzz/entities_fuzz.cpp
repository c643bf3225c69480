// DecodeEntities and DecodeMarkupEntities on arbitrary text.
//
// Input: one flag byte (bit 0: the text is UTF-16LE rather than widened bytes; bits 1
// and 2: AllowNbsp and AllowNumeric), then the text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "hint/entities.h"

namespace {

using fuzz::Require;

constexpr std::u16string_view kMarkupCharacters = u"<>&\"";

// Exclusive bound and also the array size, so 0x7F is the last unit counted.
constexpr char16_t kAsciiEnd = 0x80;
using AsciiCounts = std::array<std::size_t, kAsciiEnd>;

AsciiCounts CountAscii(std::u16string_view text) {
  AsciiCounts counts{};
  for (char16_t ch : text) {
    // Units from 0x80 up are skipped, which keeps the index inside the array.
    if (ch < kAsciiEnd) ++counts[ch];
  }
  return counts;
}

std::size_t CountOf(std::u16string_view text, char16_t ch) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), ch));
}

// Holds for either decoder, whatever forms are allowed.
void CheckCommon(std::u16string_view input, const std::u16string& decoded) {
  Require(decoded.size() <= input.size(), "decoding never lengthens the text");
  if (input.find(u'&') == std::u16string_view::npos) {
    Require(decoded == input, "text without an ampersand is returned unchanged");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader reader(data, size);
  const std::uint8_t flags = reader.Byte();
  // A flag byte of 0x05, for example, means UTF-16LE text with Numeric on and Nbsp off.
  const bool allowNbsp = flags & 2;
  const bool allowNumeric = flags & 4;
  const std::u16string text = reader.RestAsText(flags & 1);
  const fuzz::ExactCopy<char16_t> exact{std::u16string_view(text)};
  const std::u16string_view input = exact.View();

  const std::u16string decoded =
      DecodeEntities(input, {.Nbsp = allowNbsp, .Numeric = allowNumeric});
  CheckCommon(input, decoded);
  for (char16_t ch : kMarkupCharacters) {
    // An upper bound only, since the ampersand that opens a decoded reference disappears.
    Require(CountOf(decoded, ch) <= CountOf(input, ch),
            "DecodeEntities never produces a markup character");
  }
  // The subtraction cannot wrap, as CheckCommon has already required decoded to be no longer than
  // input. If "&#65;" becomes "A", the sum is 0 + (5 - 1) = 4, which covers the one ampersand
  // lost.
  Require(CountOf(decoded, u'&') + (input.size() - decoded.size()) >= CountOf(input, u'&'),
          "each ampersand is kept or its reference shortened the text");

  const std::u16string markup = DecodeMarkupEntities(input);
  CheckCommon(input, markup);
  // Only the four markup characters can appear from references.
  const AsciiCounts inputCounts = CountAscii(input);
  const AsciiCounts markupCounts = CountAscii(markup);
  for (char16_t ch = 0; ch < kAsciiEnd; ++ch) {
    // These four may rise in number: "&lt;" adds a "<" that the input did not hold.
    if (kMarkupCharacters.find(ch) != std::u16string_view::npos) continue;
    // Counts may fall, as the letters of a decoded reference vanish; a rise would mean that some
    // other reference was decoded.
    Require(markupCounts[ch] <= inputCounts[ch],
            "DecodeMarkupEntities decodes only the four markup characters");
  }

  // The page's decoding order: markup references first, then the rest.
  const std::u16string word =
      DecodeEntities(fuzz::ExactCopy<char16_t>(markup).View(), kEveryEntityForm);
  // The first pass can uncover a reference for the second: "&amp;nbsp;" turns into "&nbsp;", so
  // the bound is checked across both passes against the original input.
  Require(word.size() <= input.size(), "a word never grows by decoding");
  return 0;
}
