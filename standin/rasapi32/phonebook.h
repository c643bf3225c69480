// The stand-in's phone book, rasphone.pbk: UTF-8 text in INI form, one [section] per
// entry. Kept free of file and library concerns so it can be read (and fuzzed) on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class DialBehaviour {
  kConnect,  // the dial connects
  kAuth,     // connects only with the saved user name and password, else error 691
  kError,    // the dial starts, then the notifier reports the error code
  kRefuse,   // RasDialA itself returns the error code
  // RasDialA hands out a handle and lists the connection, then returns the error code:
  // a dial given up half made, which the caller must hang up
  kHalfMade,
};

// Test switches: a library that faults or hangs, for the program's crash and freeze reports.
enum class Misbehaviour {
  kNone,
  kFaultInEnumEntries,     // RasEnumEntriesA writes to an unmapped address
  kOverflowInEnumEntries,  // RasEnumEntriesA recurses until its stack overflows
  kHangInEnumConnections,  // RasEnumConnectionsA never returns
  kSlowEnumEntries,        // RasEnumEntriesA sleeps 3 s first and fails if a signal cuts it
};

inline constexpr std::uint32_t kDefaultStepMs = 20;

struct PhoneBookEntry {
  std::string name;                     // UTF-8, as written
  std::string userName;                 // UTF-8; empty when none is saved
  std::optional<std::string> password;  // UTF-8; empty optional: no saved password
  // False: RasGetEntryDialParamsA hands out the password text, yet says none is saved.
  bool passwordSaved = true;
  DialBehaviour dial = DialBehaviour::kConnect;
  std::uint32_t errorCode = 0;  // for kError, kRefuse and kHalfMade, never 0
  std::uint32_t stepMs = kDefaultStepMs;
  Misbehaviour misbehaviour = Misbehaviour::kNone;
};

// The entries in file order. Keys (UserName, Password, PasswordSaved = yes | no, Dial,
// StepMs, and the test switch Misbehave = fault-enum-entries | overflow-enum-entries |
// hang-enum-connections | slow-enum-entries) and the words of values are matched without regard to
// ASCII case; values are taken as written. Blanks around '=' and at both ends of a line are
// ignored; lines starting with ';' or '#' are comments. A line that is none of section, key=value,
// comment or blank, an unknown key, an unusable value, keys before the first section and a section
// with an empty name are skipped.
std::vector<PhoneBookEntry> ParsePhoneBook(std::string_view utf8Text);

}  // namespace standin
