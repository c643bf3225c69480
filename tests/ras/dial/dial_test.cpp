// Dials through the stand-in library, whose notifier runs on a thread of its own, and
// the dial flags; these tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "ras/dialup.h"
#include "tests/ras/standin_fixture.h"

namespace {

using rastest::StandinBuild;
using rastest::StandinFixture;

const std::string kLongValue(256, 'v');
const std::u16string kWideLongValue(256, u'v');

// StepMs 1 keeps the dials short; "Slow" lasts long enough to be under way at unload.
const std::string kPhoneBook =
    "[Office]\nStepMs = 1\n"
    "[Home ISP]\nUserName = bob\nPassword = s3cret\nDial = auth\nStepMs = 1\n"
    "[Backup line]\nDial = error 678\nStepMs = 1\n"
    "[Busy]\nDial = refuse 676\n"
    "[Half made]\nDial = half-made 678\n"
    "[Open]\nDial = auth\nStepMs = 0\n"
    "[" +
    kLongValue + "]\nUserName = " + kLongValue + "\nPassword = " + kLongValue +
    "\nDial = auth\nStepMs = 0\n"
    "[Slow]\nStepMs = 60000\n";

// The caller's wait of a dial: until connected or failed.
void WaitForDialEnd() {
  while (DialWaiting && !DialFailed) plat::Sleep(1);
}

struct Flags {
  bool waiting;
  bool failed;
  bool operator==(const Flags&) const = default;
};

void PrintTo(const Flags& f, std::ostream* os) {
  *os << "{waiting " << f.waiting << ", failed " << f.failed << "}";
}

Flags CurrentFlags() {
  return {DialWaiting, DialFailed};
}
void SetFlags(Flags flags) {
  DialWaiting = flags.waiting;
  DialFailed = flags.failed;
}

class DialTest : public StandinFixture, public testing::WithParamInterface<StandinBuild> {
 protected:
  void SetUp() override {
    StandinFixture::SetUp();
    WritePhoneBook(kPhoneBook);
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, DialTest,
                         testing::Values(StandinBuild::kFull, StandinBuild::kWithoutUnused),
                         [](const auto& info) { return rastest::BuildName(info.param); });

struct DialCase {
  const char* label;
  std::u16string entry;
  std::u16string userName;
  std::u16string password;
  bool connects;
};

TEST_P(DialTest, StartedDialEndsConnectedOrFailed) {
  const DialCase cases[] = {
      {"plain connect", u"Office", u"anyone", u"anything", true},
      {"notifier reports an error", u"Backup line", u"", u"", false},
      {"auth with the saved credentials", u"Home ISP", u"bob", u"s3cret", true},
      {"auth with a wrong password", u"Home ISP", u"bob", u"guess", false},
      {"auth with a wrong user name", u"Home ISP", u"eve", u"s3cret", false},
      {"auth with nothing saved and nothing given", u"Open", u"", u"", true},
      {"256-byte values", kWideLongValue, kWideLongValue, kWideLongValue, true},
      {"values cut at a NUL", std::u16string(u"Home ISP\0x", 10), std::u16string(u"bob\0x", 5),
       std::u16string(u"s3cret\0x", 8), true},
  };
  Install(GetParam());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteConnections("");
    SetFlags({false, true});
    ASSERT_TRUE(DialEntry(c.entry, c.userName, c.password));
    WaitForDialEnd();
    EXPECT_EQ(CurrentFlags(), (Flags{false, !c.connects}));
    EXPECT_EQ(IsRasConnected(), c.connects);
    HangUpAll();
    EXPECT_EQ(ReadConnections(), "");
  }
}

TEST_P(DialTest, ConnectedDialIsListedUnderItsEntry) {
  Install(GetParam());
  ASSERT_TRUE(DialEntry(u"Office", u"", u""));
  WaitForDialEnd();
  std::string list = ReadConnections();
  EXPECT_EQ(list.substr(list.find('\t')), "\tOffice\n");
}

TEST_P(DialTest, RefusedOrUnknownDialReturnsFalseAndLeavesNothingUp) {
  Install(GetParam());
  // "Half made" is refused after the library handed out a handle and listed the
  // connection: the caller must hang it up.
  for (const char16_t* entry : {u"Busy", u"Half made", u"Nowhere", u""}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(entry)));
    EXPECT_FALSE(DialEntry(entry, u"bob", u"s3cret"));
    EXPECT_FALSE(IsRasConnected());
  }
}

// Values that do not fit their record fields: longer than a field holds in the ANSI code
// page, or holding a character that code page (Windows-1252 here) cannot hold exactly.
const std::u16string kTooLong(257, u'v');
const std::u16string kOutsideCodePage = u"Home \u4E2D ISP";
const DialCase kRefusedValueCases[] = {
    {"entry name too long", kTooLong, u"bob", u"s3cret", false},
    {"user name too long", u"Home ISP", kTooLong, u"s3cret", false},
    {"password too long", u"Home ISP", u"bob", kTooLong, false},
    {"entry name outside the code page", kOutsideCodePage, u"bob", u"s3cret", false},
    {"user name outside the code page", u"Home ISP", u"b\u0151b", u"s3cret", false},
    {"password outside the code page", u"Home ISP", u"bob", u"s3cr\u20AC\u0435t", false},
    {"outside the code page after a NUL", u"Home ISP", u"bob", std::u16string(u"s3cret\0\u4E2D", 8),
     false},
};

TEST_P(DialTest, DialWhileConnectedDialsNothingAndKeepsTheFlags) {
  const std::string connections = "7\tSomewhere else\n";
  WriteConnections(connections);
  Install(GetParam());
  // "Busy" would be refused and hang everything up, were it dialled; a refused value
  // changes nothing either: the connection up counts as the dial started.
  for (Flags flags : {Flags{false, false}, Flags{true, true}, Flags{false, true}}) {
    SetFlags(flags);
    EXPECT_TRUE(DialEntry(u"Busy", u"bob", u"s3cret"));
    EXPECT_EQ(CurrentFlags(), flags);
    EXPECT_EQ(ReadConnections(), connections);
    for (const auto& c : kRefusedValueCases) {
      SCOPED_TRACE(c.label);
      EXPECT_TRUE(DialEntry(c.entry, c.userName, c.password));
      EXPECT_EQ(CurrentFlags(), flags);
      EXPECT_EQ(ReadConnections(), connections);
    }
  }
}

TEST_P(DialTest, RefusedValueDialsNothingAndChangesNothing) {
  Install(GetParam());
  for (const auto& c : kRefusedValueCases) {
    SCOPED_TRACE(c.label);
    SetFlags({false, true});  // a dial would have set waiting and cleared failed
    EXPECT_FALSE(DialEntry(c.entry, c.userName, c.password));
    EXPECT_EQ(CurrentFlags(), (Flags{false, true}));
    EXPECT_EQ(ReadConnections(), "<missing>");
  }
}

TEST_P(DialTest, UnloadDuringADialStopsItSafely) {
  Install(GetParam());
  ASSERT_TRUE(DialEntry(u"Slow", u"", u""));
  UnloadRasApi();
  EXPECT_FALSE(RasApiLoaded());
  // The abandoned dial reported no outcome and listed no connection.
  EXPECT_EQ(CurrentFlags(), (Flags{true, false}));
  EXPECT_EQ(ReadConnections(), "<missing>");
}

// --- The notifier's state table ------------------------------------------------------

struct NotifyCase {
  const char* label;
  Flags before;
  RASCONNSTATE state;
  std::uint32_t error;
  Flags after;
};

class NotifyTest : public StandinFixture {};

TEST_F(NotifyTest, StateTable) {
  const NotifyCase cases[] = {
      {"connected", {true, false}, RASCS_Connected, 0, {false, false}},
      {"error", {true, false}, RASCS_ConnectDevice, 678, {false, true}},
      {"error and connected in one call", {true, false}, RASCS_Connected, 691, {false, true}},
      {"other state changes nothing", {true, false}, RASCS_Authenticate, 0, {true, false}},
      {"connected after an error is ignored", {false, true}, RASCS_Connected, 0, {false, true}},
      {"error after an error is ignored", {true, true}, RASCS_OpenPort, 678, {true, true}},
      {"error after connected fails", {false, false}, RASCS_Disconnected, 619, {false, true}},
  };
  Install(StandinBuild::kFull);
  for (const auto& c : cases) {
    SetFlags(c.before);
    DialNotify(WM_RASDIALEVENT, c.state, c.error);
    EXPECT_EQ(CurrentFlags(), c.after) << c.label;
  }
}

TEST_F(NotifyTest, WithoutLibraryNotificationsChangeNothing) {
  Install(StandinBuild::kNone);
  SetFlags({true, false});
  DialNotify(WM_RASDIALEVENT, RASCS_Connected, 678);
  EXPECT_EQ(CurrentFlags(), (Flags{true, false}));
}

}  // namespace
