// HasSwitch and ExtractSwitchValue on arbitrary command lines.
//
// Input: one flag byte (bit 0: the line is UTF-16LE rather than widened bytes), one
// byte giving the switch name's length (mod 16), the name as widened bytes, the line.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/mytool.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::Require;

constexpr char16_t kQuote = u'"';
constexpr std::size_t kMaxNameLength = 16;

// The parts of a line no switch search may touch, found independently of mytool: the
// program's path (a quoted string at the start, else the text up to the first blank)
// and every double-quoted value with its quotes; an unclosed quote runs to the end.
struct ShieldedParts {
  std::u16string path;
  std::vector<std::u16string> quoted;
  bool lastUnclosed = false;
  friend bool operator==(const ShieldedParts&, const ShieldedParts&) = default;
};

// pathLength, when given, fixes where the path ends: a cut right behind an unquoted
// path (a name starting with a blank) joins it to the next word without consuming it.
ShieldedParts FindShieldedParts(std::u16string_view line,
                                std::optional<std::size_t> pathLength = std::nullopt) {
  ShieldedParts parts;
  std::size_t i = 0;
  if (pathLength) {
    i = *pathLength;
  } else if (!line.empty() && line[0] == kQuote) {
    std::size_t close = line.find(kQuote, 1);
    i = close == std::u16string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] > u' ') ++i;
  }
  parts.path = line.substr(0, i);
  while ((i = line.find(kQuote, i)) != std::u16string_view::npos) {
    std::size_t close = line.find(kQuote, i + 1);
    parts.lastUnclosed = close == std::u16string_view::npos;
    std::size_t end = parts.lastUnclosed ? line.size() : close + 1;
    parts.quoted.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return parts;
}

bool IsSubsequence(std::u16string_view part, std::u16string_view whole) {
  std::size_t at = 0;
  for (char16_t ch : part) {
    at = whole.find(ch, at);
    if (at == std::u16string_view::npos) return false;
    ++at;
  }
  return true;
}

std::u16string_view TrimTrailingBlanks(std::u16string_view text) {
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

void CheckHasSwitch(const std::u16string& original, std::u16string_view name) {
  std::u16string line = original;
  const bool found = HasSwitch(line, name);
  Require(found ? line.size() < original.size() : line == original,
          "HasSwitch reports exactly when it removed something");
  Require(IsSubsequence(line, original), "HasSwitch only removes characters");
  Require(FindShieldedParts(line) == FindShieldedParts(original),
          "HasSwitch leaves the program's path and quoted values alone");
  std::u16string again = line;
  Require(!HasSwitch(again, name) && again == line, "a second HasSwitch finds nothing more");
}

void CheckExtractSwitchValue(const std::u16string& original, std::u16string_view name) {
  std::u16string line = original;
  std::u16string value = u"stale";
  ExtractSwitchValue(line, name, value);
  Require(value.find(kQuote) == std::u16string::npos, "an extracted value holds no quote");
  Require(line.size() <= original.size(), "the line never grows");
  if (line == original) {
    Require(value.empty(), "a value is only taken together with its removal");
    return;
  }
  Require(IsSubsequence(line, original), "ExtractSwitchValue only removes characters");
  Require(line.size() + name.size() + value.size() + 2 <= original.size(),
          "the name, the value and both quotes are removed");
  Require(line.empty() || (line.front() > u' ' && line.back() > u' '),
          "a changed line has no blanks at either end");

  const ShieldedParts before = FindShieldedParts(original);

  // A line that starts with a blank has no program path; trimming it makes a new first
  // token, so only the quotes can be counted there.
  if (original.front() <= u' ') {
    Require(std::count(line.begin(), line.end(), kQuote) + 2 ==
                std::count(original.begin(), original.end(), kQuote),
            "exactly one pair of quotes is removed");
    return;
  }
  Require(line.starts_with(before.path), "the program's path is never consumed");
  const ShieldedParts after = FindShieldedParts(line, before.path.size());
  const std::u16string taken = kQuote + value + kQuote;
  // The final trim may take blanks from the end of an unclosed quote, nothing else.
  auto comparable = [&](std::vector<std::u16string> quoted) {
    if (before.lastUnclosed && !quoted.empty()) quoted.back() = TrimTrailingBlanks(quoted.back());
    return quoted;
  };
  const std::vector<std::u16string> kept = comparable(after.quoted);
  bool oneValueTaken = false;
  for (std::size_t i = 0; i < before.quoted.size() && !oneValueTaken; ++i) {
    if (before.quoted[i] != taken) continue;
    std::vector<std::u16string> rest = before.quoted;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
    oneValueTaken = comparable(rest) == kept;
  }
  Require(oneValueTaken, "one quoted value is taken, the others are kept whole and in order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const bool utf16 = input.Byte() & 1;
  const std::u16string name = input.WidenedText(input.Byte() % kMaxNameLength);
  const std::u16string line = input.RestAsText(utf16);
  CheckHasSwitch(line, name);
  CheckExtractSwitchValue(line, name);
  return 0;
}
