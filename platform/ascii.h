// ASCII letter case: the one rule by which names, switches, keys and tags compare
// without regard to case. Only A-Z and a-z fold; every other code unit (bytes above
// 0x7F, UTF-16 beyond ASCII) stays as it is, so the outcome never depends on a locale.
// Backends implement: nothing; neutral, header only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace plat {

template <typename Char>
constexpr bool IsAsciiUpper(Char ch) {
  return ch >= Char('A') && ch <= Char('Z');
}

template <typename Char>
constexpr bool IsAsciiLower(Char ch) {
  return ch >= Char('a') && ch <= Char('z');
}

template <typename Char>
constexpr bool IsAsciiLetter(Char ch) {
  return IsAsciiUpper(ch) || IsAsciiLower(ch);
}

// The value of a hexadecimal digit: 0-9, A-F and a-f; nothing for any other code unit.
template <typename Char>
constexpr std::optional<int> AsciiHexDigitValue(Char ch) {
  if (ch >= Char('0') && ch <= Char('9')) return static_cast<int>(ch - Char('0'));
  if (ch >= Char('A') && ch <= Char('F')) return static_cast<int>(ch - Char('A')) + 10;
  if (ch >= Char('a') && ch <= Char('f')) return static_cast<int>(ch - Char('a')) + 10;
  return std::nullopt;
}

template <typename Char>
constexpr Char AsciiLower(Char ch) {
  return IsAsciiUpper(ch) ? static_cast<Char>(ch + (Char('a') - Char('A'))) : ch;
}

template <typename Char>
constexpr Char AsciiUpper(Char ch) {
  return IsAsciiLower(ch) ? static_cast<Char>(ch - (Char('a') - Char('A'))) : ch;
}

template <typename Char>
constexpr bool SameIgnoreAsciiCase(Char a, Char b) {
  return AsciiLower(a) == AsciiLower(b);
}

template <typename Char>
constexpr bool EqualsIgnoreAsciiCase(std::basic_string_view<Char> a,
                                     std::basic_string_view<Char> b) {
  return std::ranges::equal(a, b, [](Char x, Char y) { return SameIgnoreAsciiCase(x, y); });
}

constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return EqualsIgnoreAsciiCase<char>(a, b);
}

constexpr bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualsIgnoreAsciiCase<char16_t>(a, b);
}

// The first place at or after `from` where the pattern stands, ignoring case, or npos.
// Candidates are found by their first byte (both cases of a letter) with the library's
// fast search, so plain runs are skipped quickly.
constexpr std::size_t FindIgnoreAsciiCase(std::string_view text, std::string_view pattern,
                                          std::size_t from = 0) {
  if (pattern.empty()) return from <= text.size() ? from : std::string_view::npos;
  const char firstBytes[] = {AsciiUpper(pattern[0]), AsciiLower(pattern[0])};
  const std::string_view candidates(firstBytes, firstBytes[0] == firstBytes[1] ? 1 : 2);
  for (std::size_t pos = from; pos + pattern.size() <= text.size(); ++pos) {
    pos = candidates.size() == 1 ? text.find(candidates[0], pos)
                                 : text.find_first_of(candidates, pos);
    if (pos == std::string_view::npos || pos + pattern.size() > text.size()) break;
    if (EqualsIgnoreAsciiCase(text.substr(pos, pattern.size()), pattern)) return pos;
  }
  return std::string_view::npos;
}

}  // namespace plat
