// UTF-16 surrogate pairs: the one rule by which the text conversions, the file names'
// masks and the markup's character references split and join characters. A high
// surrogate followed by a low one is one character; any other unit, a lone surrogate
// included, stands for itself, and each caller says what a lone one becomes.
// Backends implement: nothing; neutral, header only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

constexpr bool IsHighSurrogate(char32_t ch) {
  return ch >= 0xD800 && ch <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t ch) {
  return ch >= 0xDC00 && ch <= 0xDFFF;
}

constexpr bool IsSurrogate(char32_t ch) {
  return IsHighSurrogate(ch) || IsLowSurrogate(ch);
}

// A character and the number of code units it takes (1 or 2).
struct Utf16Character {
  char32_t codePoint;
  std::size_t length;
  friend bool operator==(const Utf16Character&, const Utf16Character&) = default;
};

// The character that starts at `index`, which must lie inside the text.
constexpr Utf16Character DecodeUtf16At(std::u16string_view text, std::size_t index) {
  const char16_t first = text[index];
  if (IsHighSurrogate(first) && index + 1 < text.size() && IsLowSurrogate(text[index + 1])) {
    return {0x10000 + ((char32_t{first} - 0xD800) << 10) + (text[index + 1] - 0xDC00), 2};
  }
  return {first, 1};
}

// Appends a code point up to U+10FFFF: itself, or above U+FFFF as a surrogate pair.
inline void AppendUtf16(std::u16string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<char16_t>(codePoint);
  } else {
    codePoint -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (codePoint >> 10));
    out += static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
  }
}

}  // namespace plat
