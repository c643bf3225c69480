// mytool: edits of a text: the right end kept, a character removed, a pattern
// replaced ignoring case.
#include <string>

#include "common/mytool.h"
#include "platform/ascii.h"

std::u16string RightText(std::u16string_view text, int count) {
  if (count <= 0) return {};
  if (static_cast<std::size_t>(count) >= text.size()) return std::u16string(text);
  return std::u16string(text.substr(text.size() - static_cast<std::size_t>(count)));
}

std::u16string RemoveChar(std::u16string_view text, char16_t ch) {
  std::u16string result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (c != ch) result.push_back(c);
  }
  return result;
}

// Matches are taken from left to right, each scan resuming behind the last match, so
// replaced text is never scanned again. The result is measured first and filled once.
std::string ReplaceTextIgnoreCase(std::string_view text, std::string_view pattern,
                                  std::string_view replacement) {
  if (pattern.empty()) return std::string(text);
  std::size_t matches = 0;
  for (std::size_t pos = 0;
       (pos = plat::FindIgnoreAsciiCase(text, pattern, pos)) != std::string_view::npos;
       pos += pattern.size()) {
    ++matches;
  }
  if (matches == 0) return std::string(text);
  std::string result;
  result.reserve(text.size() - matches * pattern.size() + matches * replacement.size());
  std::size_t copied = 0;
  for (std::size_t pos = 0;
       (pos = plat::FindIgnoreAsciiCase(text, pattern, pos)) != std::string_view::npos;
       pos += pattern.size()) {
    result.append(text, copied, pos - copied);
    result += replacement;
    copied = pos + pattern.size();
  }
  result.append(text, copied);
  return result;
}
