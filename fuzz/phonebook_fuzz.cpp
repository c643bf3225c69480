// The stand-in's phone-book reader on arbitrary bytes: what it reads is well formed,
// and writing the entries back out and reading them again gives the same entries.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "standin/rasapi32/phonebook.h"

namespace {

using fuzz::Require;
using standin::DialBehaviour;
using standin::PhoneBookEntry;

// LF is left out because CheckEntry looks for it separately, anywhere in the text and not just at
// the ends.
constexpr std::string_view kLineBlanks = " \t\r";
constexpr std::uint32_t kMaxStepMs = 60000;

// The empty test comes first because front() and back() need at least one character. "a b" passes,
// since only the two ends are looked at; "a\r" does not.
bool Trimmed(std::string_view value) {
  return value.empty() || (kLineBlanks.find(value.front()) == std::string_view::npos &&
                           kLineBlanks.find(value.back()) == std::string_view::npos);
}

// An absent password differs from an empty one here, so the round trip must keep that distinction
// too.
bool SameEntry(const PhoneBookEntry& a, const PhoneBookEntry& b) {
  return a.name == b.name && a.userName == b.userName && a.password == b.password &&
         a.passwordSaved == b.passwordSaved && a.dial == b.dial && a.errorCode == b.errorCode &&
         a.stepMs == b.stepMs;
}

// Only the three kinds that carry a code append it: kRefuse with code 5 gives "refuse 5".
std::string DialText(const PhoneBookEntry& entry) {
  switch (entry.dial) {
    case DialBehaviour::kConnect:
      return "connect";
    case DialBehaviour::kAuth:
      return "auth";
    case DialBehaviour::kError:
      return "error " + std::to_string(entry.errorCode);
    case DialBehaviour::kRefuse:
      return "refuse " + std::to_string(entry.errorCode);
    case DialBehaviour::kHalfMade:
      return "half-made " + std::to_string(entry.errorCode);
  }
  // Reached only when dial holds none of the listed values, as the switch has no default.
  return {};
}

// The phone book as a test would write it for these entries.
std::string Write(const std::vector<PhoneBookEntry>& entries) {
  std::string text;
  for (const PhoneBookEntry& entry : entries) {
    text += "[" + entry.name + "]\n";
    text += "UserName=" + entry.userName + "\n";
    // Left out when there is no password, while an empty one still gets its "Password=" line; this
    // lets the reader tell the two apart.
    if (entry.password) text += "Password=" + *entry.password + "\n";
    text += std::string("PasswordSaved=") + (entry.passwordSaved ? "yes" : "no") + "\n";
    text += "Dial=" + DialText(entry) + "\n";
    text += "StepMs=" + std::to_string(entry.stepMs) + "\n";
  }
  return text;
}

void CheckEntry(const PhoneBookEntry& entry) {
  Require(!entry.name.empty(), "an entry has a name");
  // An absent password is checked as empty text, which passes both checks below.
  const std::string_view password = entry.password ? *entry.password : std::string_view();
  for (std::string_view text :
       {std::string_view(entry.name), std::string_view(entry.userName), password}) {
    Require(text.find('\n') == std::string_view::npos, "names and values are single lines");
  }
  Require(Trimmed(entry.userName) && Trimmed(password), "values carry no blanks at either end");
  const bool hasCode = entry.dial == DialBehaviour::kError ||
                       entry.dial == DialBehaviour::kRefuse ||
                       entry.dial == DialBehaviour::kHalfMade;
  // Holds in both directions: kError with code 0 fails, and so does kConnect with code 5.
  Require(hasCode == (entry.errorCode != 0),
          "an error code exactly for error, refuse and half-made");
  Require(entry.stepMs <= kMaxStepMs, "the pause between notifications is bounded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ExactCopy<char> bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<PhoneBookEntry> entries = standin::ParsePhoneBook(bytes.View());
  // Comes before Write, which puts names and values into lines as they are: a line feed inside one
  // would split its line in the second reading.
  for (const PhoneBookEntry& entry : entries) CheckEntry(entry);

  const std::vector<PhoneBookEntry> again = standin::ParsePhoneBook(Write(entries));
  // Require aborts on a mismatch, so again[i] below stays within bounds.
  Require(again.size() == entries.size(), "written entries read back one for one");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Require(SameEntry(again[i], entries[i]), "written entries read back unchanged");
  }
  return 0;
}
