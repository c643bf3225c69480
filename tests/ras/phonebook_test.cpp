// The stand-in's phone-book reader on its own.
#include "standin/rasapi32/phonebook.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using standin::DialBehaviour;
using standin::kDefaultStepMs;
using standin::ParsePhoneBook;
using standin::PhoneBookEntry;
using namespace std::string_literals;

// Every field of the entries, comparable as a whole.
auto Fields(const std::vector<PhoneBookEntry>& entries) {
  // Types and values are matched by position, so a field added to the comparison goes at the same
  // place here and in the emplace_back below. A field left out is not compared at all.
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>, DialBehaviour,
                         std::uint32_t, std::uint32_t, standin::Misbehaviour>>
      fields;
  for (const PhoneBookEntry& e : entries) {
    fields.emplace_back(e.name, e.userName, e.password, e.dial, e.errorCode, e.stepMs,
                        e.misbehaviour);
  }
  return fields;
}

// The expected entries use designated initializers, so a case also checks that a field its text
// does not set keeps its default.
struct ReadCase {
  const char* label;
  std::string text;
  std::vector<PhoneBookEntry> entries;  // fields not named keep their defaults
};

TEST(PhoneBookTest, ReadsTheEntriesInFileOrder) {
  // Lines are split at the first equals sign, so "Password=p=w ;not a comment" gives "p=w ;not a
  // comment", and a semicolon starts a comment only at the head of a line. Blanks around keys and
  // values are dropped, but those inside the brackets belong to the name. After "[]" there is no
  // current entry, so "nameless" is not given to any. The s suffix on the last case keeps the text
  // whole past its NUL bytes.
  const ReadCase cases[] = {
      {"empty text", "", {}},
      {"only a comment and blank lines", "; only a comment\n\n   \n", {}},
      {"keys in any case, blanks around them, a byte order mark and CR LF",
       "\xEF\xBB\xBF[Office]\r\n"
       "  UserName   =  alice smith  \r\n"
       "Password=p=w ;not a comment\r\n"
       "[Home ISP]\n"
       "username = bob\n"
       "DIAL = Auth\n"
       "stepms = 5\n",
       {{.name = "Office", .userName = "alice smith", .password = "p=w ;not a comment"},
        {.name = "Home ISP", .userName = "bob", .dial = DialBehaviour::kAuth, .stepMs = 5}}},
      {"an empty password is a saved password",
       "[A]\nPassword =\n",
       {{.name = "A", .password = ""}}},
      {"malformed lines are skipped",
       "UserName = orphan\n"
       "[Broken\n"
       "[]\n"
       "UserName = nameless\n"
       "[  Spaced name  ]\n"
       "no equals sign\n"
       " = value without key\n"
       "Unknown = key\n"
       "UserName = kept\n"
       "[Last]",
       {{.name = "  Spaced name  ", .userName = "kept"}, {.name = "Last"}}},
      {"NUL bytes and control characters never break the reader",
       "[A\0B]\nUserName = x\0y\n\x01\x02\n["s,
       {{.name = "A\0B"s, .userName = "x\0y"s}}},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(Fields(ParsePhoneBook(c.text)), Fields(c.entries)) << c.label;
  }
}

// An errorCode of 0 means that the behaviour carries no code, which is why "error 0" counts as
// unusable.
struct DialCase {
  const char* value;
  DialBehaviour dial;
  std::uint32_t errorCode;
};

TEST(PhoneBookTest, DialValues) {
  // 4294967295 is the largest code that fits 32 bits; one more is refused, as are a sign, a second
  // number and a code after "connect".
  const DialCase cases[] = {
      {"connect", DialBehaviour::kConnect, 0},
      {"auth", DialBehaviour::kAuth, 0},
      {"error 678", DialBehaviour::kError, 678},
      {"error \t 691", DialBehaviour::kError, 691},
      {"refuse 676", DialBehaviour::kRefuse, 676},
      {"Refuse 4294967295", DialBehaviour::kRefuse, 4294967295u},
      {"half-made 678", DialBehaviour::kHalfMade, 678},
      {"Half-Made 1", DialBehaviour::kHalfMade, 1},
      // Unusable values leave the default.
      {"error", DialBehaviour::kConnect, 0},
      {"error 0", DialBehaviour::kConnect, 0},
      {"error x", DialBehaviour::kConnect, 0},
      {"error 4294967296", DialBehaviour::kConnect, 0},
      {"error -5", DialBehaviour::kConnect, 0},
      {"refuse 12 13", DialBehaviour::kConnect, 0},
      {"half-made", DialBehaviour::kConnect, 0},
      {"half-made 0", DialBehaviour::kConnect, 0},
      {"connect 5", DialBehaviour::kConnect, 0},
      {"hang", DialBehaviour::kConnect, 0},
      {"", DialBehaviour::kConnect, 0},
  };
  for (const auto& c : cases) {
    auto book = ParsePhoneBook(std::string("[A]\nDial = ") + c.value + "\n");
    // Has to be an ASSERT, since book[0] on an empty vector would be undefined.
    ASSERT_EQ(book.size(), 1u) << c.value;
    EXPECT_EQ(book[0].dial, c.dial) << c.value;
    EXPECT_EQ(book[0].errorCode, c.errorCode) << c.value;
  }
}

// In the table above, an ignored line and one that resets to the default look alike, as both give
// kConnect. Entry B tells them apart: "bad" after "refuse 5" must leave kRefuse and 5, where a
// reset would give kConnect and 0.
TEST(PhoneBookTest, LaterDialLineReplacesAnEarlierOne) {
  auto book =
      ParsePhoneBook("[A]\nDial = error 678\nDial = connect\n[B]\nDial = refuse 5\nDial = bad\n");
  ASSERT_EQ(book.size(), 2u);
  EXPECT_EQ(book[0].dial, DialBehaviour::kConnect);
  EXPECT_EQ(book[0].errorCode, 0u);
  EXPECT_EQ(book[1].dial, DialBehaviour::kRefuse);  // an unusable line changes nothing
  EXPECT_EQ(book[1].errorCode, 5u);
}

TEST(PhoneBookTest, PasswordSavedIsYesUnlessItSaysNo) {
  // Only "no", in either case, switches it off; an empty value and "0" still count as yes.
  const std::pair<const char*, bool> cases[] = {{"no", false},   {"NO", false}, {"yes", true},
                                                {"maybe", true}, {"", true},    {"0", true}};
  for (const auto& [value, saved] : cases) {
    auto book = ParsePhoneBook(std::string("[A]\nPasswordSaved = ") + value + "\n");
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].passwordSaved, saved) << value;
  }
  // Without the key the password counts as saved too.
  EXPECT_TRUE(ParsePhoneBook("[A]\n")[0].passwordSaved);
}

// The range is 0 to 60000 with both ends included: 60001 and -1 fall just outside and keep the
// default, while the two checks after the loop take the ends themselves.
TEST(PhoneBookTest, StepMsOutsideItsRangeKeepsTheDefault) {
  for (const char* value : {"60001", "-1", "fast", "", "1.5"}) {
    auto book = ParsePhoneBook(std::string("[A]\nStepMs = ") + value + "\n");
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].stepMs, kDefaultStepMs) << value;
  }
  EXPECT_EQ(ParsePhoneBook("[A]\nStepMs = 60000\n")[0].stepMs, 60000u);
  EXPECT_EQ(ParsePhoneBook("[A]\nStepMs = 0\n")[0].stepMs, 0u);
}

TEST(PhoneBookTest, TestSwitchesOfMisbehaviour) {
  using standin::Misbehaviour;
  // An unknown value such as "crash" gives kNone, and of two valid lines the later one wins.
  const std::pair<const char*, Misbehaviour> cases[] = {
      {"", Misbehaviour::kNone},
      {"Misbehave=fault-enum-entries\n", Misbehaviour::kFaultInEnumEntries},
      {"misbehave = HANG-ENUM-CONNECTIONS\n", Misbehaviour::kHangInEnumConnections},
      {"Misbehave=overflow-enum-entries\n", Misbehaviour::kOverflowInEnumEntries},
      {"Misbehave=crash\n", Misbehaviour::kNone},
      {"Misbehave=fault-enum-entries\nMisbehave=hang-enum-connections\n",
       Misbehaviour::kHangInEnumConnections},
  };
  for (const auto& [lines, misbehaviour] : cases) {
    // The user name comes before the switch, so the check on it shows that a Misbehave line, valid
    // or not, leaves the rest of the entry as it was.
    auto book = ParsePhoneBook(std::string("[A]\nUserName=u\n") + lines);
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].misbehaviour, misbehaviour) << lines;
    EXPECT_EQ(book[0].userName, "u") << lines;
  }
}

}  // namespace
