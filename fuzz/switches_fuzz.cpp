// HasSwitch and ExtractSwitchValue on arbitrary command lines.
//
// Input: one flag byte (bit 0: the line is UTF-16LE rather than widened bytes; bit 1:
// the switch name is the value switch chosen by the next byte, else a name of up to 15
// widened bytes whose length the next byte gives), the program's path as the platform
// would report it (a length byte, then widened bytes), the line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/command_line_rule.h"
#include "common/mytool.h"
#include "fuzz/fuzz_support.h"
#include "platform/ascii.h"

namespace {

using fuzz::Require;

constexpr char16_t kQuote = u'"';
constexpr std::size_t kMaxNameLength = 16;
constexpr std::size_t kMaxProgramLength = 32;

std::u16string Folded(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& ch : folded) ch = plat::AsciiLower(ch);
  return folded;
}

// What no switch search may touch, found independently of mytool: the program's path
// (a quoted first token; else the program's path when the line begins with it and a
// blank or the end follows; else a first token up to a blank that does not begin with
// '/' or '-') and the value of each value switch (from the name, the next quoted text).
struct Layout {
  std::u16string path;
  std::vector<std::u16string> values;  // quotes included, in line order
  std::vector<bool> shielded;          // per character; every quote as well
  friend bool operator==(const Layout& a, const Layout& b) {
    return a.path == b.path && a.values == b.values;
  }
};

std::size_t PathLength(std::u16string_view line, std::u16string_view program) {
  if (line.starts_with(kQuote)) return std::min(line.find(kQuote, 1), line.size() - 1) + 1;
  if (!program.empty() && line.starts_with(program) &&
      (line.size() == program.size() || line[program.size()] <= u' ')) {
    return program.size();
  }
  if (line.starts_with(u'/') || line.starts_with(u'-')) return 0;
  const auto blank = std::find_if(line.begin(), line.end(), [](char16_t ch) { return ch <= u' '; });
  return static_cast<std::size_t>(blank - line.begin());
}

Layout FindLayout(std::u16string_view line, std::u16string_view program) {
  Layout layout;
  const std::size_t pathLength = PathLength(line, program);
  layout.path = line.substr(0, pathLength);
  layout.shielded.assign(line.size(), false);
  for (std::size_t i = 0; i < line.size(); ++i)
    layout.shielded[i] = i < pathLength || line[i] == kQuote;
  const std::u16string folded = Folded(line);
  for (std::size_t from = pathLength;;) {
    std::size_t nameEnd = std::u16string::npos;
    std::size_t nameAt = std::u16string::npos;
    for (std::string_view name : kValueSwitches) {
      const std::u16string wide = Folded(std::u16string(name.begin(), name.end()));
      const std::size_t at = folded.find(wide, from);
      if (at < nameAt) {
        nameAt = at;
        nameEnd = at + wide.size();
      }
    }
    if (nameAt == std::u16string::npos) break;
    const std::size_t open = line.find(kQuote, nameEnd);
    const std::size_t close = open == std::u16string::npos ? open : line.find(kQuote, open + 1);
    if (close == std::u16string::npos) break;
    layout.values.emplace_back(line.substr(open, close - open + 1));
    std::fill(layout.shielded.begin() + open, layout.shielded.begin() + close + 1, true);
    from = close + 1;
  }
  return layout;
}

// Whether the path still begins the line and every value stands whole, in order.
bool KeepsShieldedParts(std::u16string_view line, const Layout& before) {
  if (!line.starts_with(before.path)) return false;
  std::size_t from = before.path.size();
  for (const std::u16string& value : before.values) {
    from = line.find(value, from);
    if (from == std::u16string::npos) return false;
    from += value.size();
  }
  return true;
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

// HasSwitch as its rules say, the slow way: the first form found from the start is cut,
// again and again, dash forms then slash forms until neither is left; then the end forms.
std::u16string CutFromTheStart(std::u16string line, std::vector<bool> shielded,
                               std::u16string_view name) {
  if (name.starts_with(u'/')) name.remove_prefix(1);
  if (name.starts_with(u'-')) name.remove_prefix(1);
  const std::u16string bare(name);
  auto openAt = [&](std::size_t at, std::u16string_view form) {
    return Folded(std::u16string_view(line).substr(at, form.size())) == Folded(form) &&
           std::none_of(shielded.begin() + at, shielded.begin() + at + form.size(),
                        [](bool b) { return b; });
  };
  auto cutFirst = [&](std::u16string_view form) {
    for (std::size_t at = 0; at + form.size() <= line.size(); ++at) {
      if (!openAt(at, form)) continue;
      line.erase(at, form.size());
      shielded.erase(shielded.begin() + at, shielded.begin() + at + form.size());
      return true;
    }
    return false;
  };
  for (bool cut = true; cut;) {
    cut = false;
    while (cutFirst(u"-" + bare + u" ")) cut = true;
    while (cutFirst(u"/" + bare + u" ")) cut = true;
  }
  // An end form needs a blank before it, or the start of the line.
  for (const std::u16string& form : {u" /" + bare, u" -" + bare}) {
    if (line.size() >= form.size() && openAt(line.size() - form.size(), form)) {
      line.resize(line.size() - form.size());
    } else if (line.size() + 1 == form.size() && openAt(0, form.substr(1))) {
      line.clear();
    }
    shielded.resize(line.size());
  }
  return line;
}

void CheckHasSwitch(const std::u16string& original, std::u16string_view name,
                    std::u16string_view program) {
  std::u16string line = original;
  const bool found = HasSwitch(line, name, program);
  Require(found ? line.size() < original.size() : line == original,
          "HasSwitch reports exactly when it removed something");
  Require(IsSubsequence(line, original), "HasSwitch only removes characters");
  const Layout before = FindLayout(original, program);
  Require(KeepsShieldedParts(line, before),
          "HasSwitch leaves the program's path and the values of the value switches alone");
  // Forms of a name without a blank cannot overlap, so the order of the cuts is free.
  if (name.find(u' ') == std::u16string_view::npos) {
    Require(line == CutFromTheStart(original, before.shielded, name),
            "HasSwitch cuts what cutting from the start each time cuts");
  }
  // A cut can join or cut apart a value switch's name and so change what is shielded;
  // otherwise a second search finds nothing more.
  if (FindLayout(line, program) == before) {
    std::u16string again = line;
    Require(!HasSwitch(again, name, program) && again == line,
            "a second HasSwitch finds nothing more");
  }
}

void CheckExtractSwitchValue(const std::u16string& original, std::u16string_view name,
                             std::u16string_view program, bool valueSwitch) {
  std::u16string line = original;
  std::u16string value = u"stale";
  ExtractSwitchValue(line, name, value, program);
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
  Require(std::count(line.begin(), line.end(), kQuote) + 2 ==
              std::count(original.begin(), original.end(), kQuote),
          "exactly one pair of quotes is removed");
  // A line that starts with a blank loses it to the trim, and with it its first token.
  if (original.front() <= u' ') return;
  const Layout before = FindLayout(original, program);
  Require(line.starts_with(before.path), "the program's path is never consumed");
  if (!valueSwitch) return;
  // A value switch takes one of the values (its own, or the next one when its own lacks
  // quotes); every other value stays whole and in order.
  // Equal values may stand twice: one of them must be the one taken.
  const std::u16string taken = kQuote + value + kQuote;
  bool oneValueTaken = false;
  for (std::size_t i = 0; i < before.values.size() && !oneValueTaken; ++i) {
    if (before.values[i] != taken) continue;
    Layout rest = before;
    rest.values.erase(rest.values.begin() + static_cast<std::ptrdiff_t>(i));
    oneValueTaken = KeepsShieldedParts(line, rest);
  }
  Require(oneValueTaken, "a value switch takes one of the values and keeps the others in order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t flags = input.Byte();
  const bool utf16 = flags & 1;
  const bool valueSwitch = flags & 2;
  std::u16string name;
  if (valueSwitch) {
    const std::string_view chosen = kValueSwitches[input.Byte() % kValueSwitches.size()];
    name.assign(chosen.begin(), chosen.end());
  } else {
    name = input.WidenedText(input.Byte() % kMaxNameLength);
  }
  const std::u16string program = input.WidenedText(input.Byte() % kMaxProgramLength);
  const std::u16string line = input.RestAsText(utf16);
  CheckHasSwitch(line, name, program);
  CheckExtractSwitchValue(line, name, program, valueSwitch);
  return 0;
}
