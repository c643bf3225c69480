// mytool: numbers: decimal and hexadecimal text read, the larger of two, a flag as a
// digit, and HTML colours (hexadecimal RRGGBB) read as canvas colours.
#include <cstdint>
#include <optional>
#include <string>

#include "common/mytool.h"
#include "framework/exceptions.h"
#include "platform/ascii.h"

namespace {

constexpr std::int64_t kMaxInt32 = 2147483647;

}  // namespace

std::u16string DigitsOnly(std::u16string_view text) {
  std::u16string digits;
  for (char16_t ch : text) {
    if (ch >= u'0' && ch <= u'9') digits.push_back(ch);
  }
  return digits;
}

std::int32_t IntFromText(std::u16string_view text, std::int32_t defaultValue) {
  const std::u16string digits = DigitsOnly(text);
  if (digits.empty()) return defaultValue;
  std::int64_t value = 0;
  for (char16_t digit : digits) {
    value = value * 10 + (digit - u'0');
    if (value > kMaxInt32) return defaultValue;
  }
  std::size_t first = 0;
  while (first < text.size() && text[first] <= u' ') ++first;
  const bool negative = first < text.size() && text[first] == u'-';
  return static_cast<std::int32_t>(negative ? -value : value);
}

int HexDigitValue(char16_t ch) {
  // Upper case only; HexToInt folds its text before it asks.
  const std::optional<int> value = plat::AsciiHexDigitValue(ch);
  if (value && !plat::IsAsciiLower(ch)) return *value;
  throw framework::EConvertError("not a hexadecimal digit: U+" + std::to_string(ch));
}

std::int32_t HexToInt(std::u16string_view text) {
  std::u16string digits;
  digits.reserve(text.size());
  for (char16_t ch : text) digits.push_back(plat::AsciiUpper(ch));
  if (!digits.empty() && digits.front() == u'$') digits.erase(0, 1);
  if (digits.size() >= 2 && digits[1] == u'X') digits.erase(0, 2);
  std::uint32_t value = 0;  // wraps around, as 32-bit arithmetic does
  for (char16_t ch : digits) value = value * 16u + static_cast<std::uint32_t>(HexDigitValue(ch));
  return static_cast<std::int32_t>(value);
}

std::int32_t MaxOf(std::int32_t a, std::int32_t b) {
  return b < a ? a : b;
}

std::u16string BoolToDigit(bool value) {
  return value ? u"1" : u"0";
}

plat::TColor HtmlColorToColor(std::u16string_view text) {
  // RRGGBB becomes 00BBGGRR: the canvas keeps red in the low byte.
  std::u16string reordered = u"00";
  for (std::size_t pair : {4u, 2u, 0u}) {
    if (pair < text.size()) reordered += text.substr(pair, 2);
  }
  plat::TColor color = 0;
  for (char16_t ch : reordered) {
    const std::optional<int> digit = plat::AsciiHexDigitValue(ch);
    if (!digit) return plat::clBlack;
    color = color * 16u + static_cast<plat::TColor>(*digit);
  }
  return color;
}
