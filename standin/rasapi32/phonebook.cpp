/*
 * Turns phone-book text into entries in one forward pass that never reports an error: what it
 * cannot use is passed over, leaving the entry's earlier or default setting. ParsePhoneBook cuts
 * and trims the lines and tracks whether a named section is open. Each key line goes to ApplyKey,
 * which changes the newest entry, and a Dial value goes on to ApplyDial. Keys take effect as they
 * are met, so a later usable line overrides an earlier one.
 */
#include "standin/rasapi32/phonebook.h"

#include <charconv>

#include "platform/ascii.h"

namespace standin {
namespace {

// CR counts as a blank, so trimming also removes what a CR LF ending leaves after the split at LF.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::uint32_t kMaxStepMs = 60000;  // a longer pause is a typo, not a test

std::string_view Trim(std::string_view text) {
  auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

using plat::EqualsIgnoreAsciiCase;

// The whole text must be decimal digits that fit 32 bits; "-5", "20ms" and an empty text give
// nothing.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

// "connect", "auth", "error N", "refuse N" or "half-made N" with N not 0 (0 would mean
// success).
bool ApplyDial(std::string_view value, PhoneBookEntry& entry) {
  auto blank = value.find_first_of(kBlanks);
  std::string_view word = value.substr(0, blank);
  std::string_view argument = blank == std::string_view::npos ? "" : Trim(value.substr(blank));
  // A bare "error" lands here and is refused for want of a code, while "connect 5" goes on to the
  // words that take a number and is refused there.
  if (argument.empty()) {
    if (EqualsIgnoreAsciiCase(word, "connect")) {
      entry.dial = DialBehaviour::kConnect;
    } else if (EqualsIgnoreAsciiCase(word, "auth")) {
      entry.dial = DialBehaviour::kAuth;
    } else {
      return false;
    }
    entry.errorCode = 0;  // a later Dial line replaces an earlier error's code too
    return true;
  }
  DialBehaviour behaviour;
  if (EqualsIgnoreAsciiCase(word, "error")) {
    behaviour = DialBehaviour::kError;
  } else if (EqualsIgnoreAsciiCase(word, "refuse")) {
    behaviour = DialBehaviour::kRefuse;
  } else if (EqualsIgnoreAsciiCase(word, "half-made")) {
    behaviour = DialBehaviour::kHalfMade;
  } else {
    return false;
  }
  auto code = ParseNumber(argument);
  if (!code || *code == 0) return false;
  // The entry is changed only once word and code are both accepted, so "error 0" leaves an earlier
  // Dial line in force.
  entry.dial = behaviour;
  entry.errorCode = *code;
  return true;
}

void ApplyKey(std::string_view key, std::string_view value, PhoneBookEntry& entry) {
  if (EqualsIgnoreAsciiCase(key, "UserName")) {
    entry.userName = value;
  } else if (EqualsIgnoreAsciiCase(key, "Password")) {
    // An empty value still sets the optional, so "Password=" means a saved empty password, unlike
    // having no Password line.
    entry.password = std::string(value);
  } else if (EqualsIgnoreAsciiCase(key, "PasswordSaved")) {
    if (EqualsIgnoreAsciiCase(value, "yes")) entry.passwordSaved = true;
    if (EqualsIgnoreAsciiCase(value, "no")) entry.passwordSaved = false;
  } else if (EqualsIgnoreAsciiCase(key, "Dial")) {
    ApplyDial(value, entry);
  } else if (EqualsIgnoreAsciiCase(key, "Misbehave")) {
    if (EqualsIgnoreAsciiCase(value, "fault-enum-entries")) {
      entry.misbehaviour = Misbehaviour::kFaultInEnumEntries;
    } else if (EqualsIgnoreAsciiCase(value, "overflow-enum-entries")) {
      entry.misbehaviour = Misbehaviour::kOverflowInEnumEntries;
    } else if (EqualsIgnoreAsciiCase(value, "hang-enum-connections")) {
      entry.misbehaviour = Misbehaviour::kHangInEnumConnections;
    } else if (EqualsIgnoreAsciiCase(value, "slow-enum-entries")) {
      entry.misbehaviour = Misbehaviour::kSlowEnumEntries;
    }
  } else if (EqualsIgnoreAsciiCase(key, "StepMs")) {
    // A pause over the limit is ignored, not clamped: 60000 is taken, 60001 keeps the previous
    // value.
    if (auto ms = ParseNumber(value); ms && *ms <= kMaxStepMs) entry.stepMs = *ms;
  }
}

}  // namespace

std::vector<PhoneBookEntry> ParsePhoneBook(std::string_view utf8Text) {
  // Left in place, the mark would hide the "[" of a section on the first line, and that entry
  // would be lost.
  if (utf8Text.substr(0, kUtf8Bom.size()) == kUtf8Bom) utf8Text.remove_prefix(kUtf8Bom.size());
  std::vector<PhoneBookEntry> entries;
  bool inEntry = false;  // false before the first section and inside a nameless one
  while (!utf8Text.empty()) {
    auto end = utf8Text.find('\n');
    std::string_view line = Trim(utf8Text.substr(0, end));
    utf8Text.remove_prefix(end == std::string_view::npos ? utf8Text.size() : end + 1);

    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A lone "[" also stops here, so the size is at least 2 below. The open section stays open,
      // and keys that follow still go to its entry.
      if (line.back() != ']') continue;
      std::string_view name = line.substr(1, line.size() - 2);
      inEntry = !name.empty();
      // A repeated section name starts another entry; nothing is merged.
      if (inEntry) entries.emplace_back().name = name;
      continue;
    }
    // The first "=" separates, so "Password=a=b" gives the value "a=b".
    auto equals = line.find('=');
    if (equals == std::string_view::npos || !inEntry) continue;
    std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    // inEntry is true only after an entry was added, so back() has one to return.
    ApplyKey(key, Trim(line.substr(equals + 1)), entries.back());
  }
  return entries;
}

}  // namespace standin
