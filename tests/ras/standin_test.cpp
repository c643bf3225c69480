// The stand-in library's own answers where the dial-up unit never goes: size checks,
// buffer sizing, handles and the entry points the program never calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "platform/module.h"
#include "platform/posix/module_posix.h"
#include "ras/rasapi.h"
#include "tests/ras/standin_fixture.h"

namespace {

using rastest::StandinBuild;
using rastest::StandinFixture;

// Loads the full build straight through LoadedModule instead of Install, so the tests call the
// exported functions themselves and not the dial-up unit's bindings. Each test starts with three
// phone book entries, of which only Office has a user name and a password.
class StandinTest : public StandinFixture {
 protected:
  void SetUp() override {
    // The base comes first because it sets the module search folder that Load depends on.
    StandinFixture::SetUp();
    WritePhoneBook(
        "[Office]\nUserName = alice\nPassword = s3cret\nStepMs = 0\n[Home ISP]\n[Busy]\n");
    std::filesystem::copy_file(RZ_STANDIN_FULL,
                               folder() / plat::PosixModuleFileName(u"RASAPI32.DLL"));
    plat::Result<plat::LoadedModule> loaded = plat::LoadedModule::Load(u"RASAPI32.DLL");
    ASSERT_TRUE(loaded);
    library_ = std::move(*loaded);
  }
  void TearDown() override {
    // Unloaded while the folder and the environment variable it was loaded with are still in
    // place.
    library_.Reset();
    StandinFixture::TearDown();
  }
  // Looks up an export by name; the returned pointer is good only while library_ stays loaded.
  template <typename FunctionPointer>
  FunctionPointer Get(const char* name) {
    auto function = library_.Function<FunctionPointer>(name);
    EXPECT_NE(function, nullptr) << name;
    return function;
  }

  // Everything but the size and the entry name is zero. The name must fit szEntryName with its
  // closing NUL, since strcpy does not check the length.
  static RASDIALPARAMSA DialParams(const char* entry) {
    RASDIALPARAMSA params{};
    params.dwSize = kRasDialParamsSize;
    std::strcpy(params.szEntryName, entry);
    return params;
  }

  plat::LoadedModule library_;
};

TEST_F(StandinTest, EnumEntriesReportsTheNeededSizeWhenTheBufferIsTooSmall) {
  auto enumEntries = Get<RasEnumEntriesA_t>("RasEnumEntriesA");
  // Room for two records against three entries in the phone book, so both the needed bytes and the
  // count must speak of three.
  std::array<RASENTRYNAMEA, 2> records{};
  records[0].dwSize = kRasEntryNameSize;
  std::uint32_t bytes = sizeof records;
  std::uint32_t count = 0;
  EXPECT_EQ(enumEntries(nullptr, nullptr, records.data(), &bytes, &count), ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(bytes, 3 * kRasEntryNameSize);
  EXPECT_EQ(count, 3u);

  bytes = 0;
  EXPECT_EQ(enumEntries(nullptr, nullptr, nullptr, &bytes, &count), ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(bytes, 3 * kRasEntryNameSize);
}

TEST_F(StandinTest, EnumEntriesChecksItsArguments) {
  auto enumEntries = Get<RasEnumEntriesA_t>("RasEnumEntriesA");
  RASENTRYNAMEA record{};
  std::uint32_t bytes = sizeof record;
  std::uint32_t count = 0;
  record.dwSize = kRasEntryNameSize + 1;
  EXPECT_EQ(enumEntries(nullptr, nullptr, &record, &bytes, &count), ERROR_INVALID_SIZE);
  record.dwSize = kRasEntryNameSize;
  EXPECT_EQ(enumEntries("reserved", nullptr, &record, &bytes, &count), kRasErrorInvalidParameter);
  EXPECT_EQ(enumEntries(nullptr, nullptr, &record, nullptr, &count), kRasErrorInvalidParameter);
  // A phone book named by path is read from there.
  auto other = folder() / "other.pbk";
  // With the default book gone, the count of 3 can only come from the path given.
  std::filesystem::copy_file(PhoneBookPath(), other);
  std::filesystem::remove(PhoneBookPath());
  bytes = sizeof record;
  EXPECT_EQ(enumEntries(nullptr, other.c_str(), &record, &bytes, &count), ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 3u);
}

TEST_F(StandinTest, EnumConnectionsChecksSizeAndReportsTheNeededBytes) {
  WriteConnections("4\tOffice\n9\tHome ISP\n");
  auto enumConnections = Get<RasEnumConnectionsA_t>("RasEnumConnectionsA");
  std::array<RASCONNA, 2> records{};
  // The array holds two records but the call is told of one. The refused call then writes the
  // two-record size into bytes, and the next call passes that value on as it stands.
  std::uint32_t bytes = kRasConnSize;
  std::uint32_t count = 0;
  records[0].dwSize = kRasConnSize - 4;
  EXPECT_EQ(enumConnections(records.data(), &bytes, &count), ERROR_INVALID_SIZE);
  records[0].dwSize = kRasConnSize;
  EXPECT_EQ(enumConnections(records.data(), &bytes, &count), ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(bytes, 2 * kRasConnSize);
  EXPECT_EQ(enumConnections(records.data(), &bytes, &count), RAS_SUCCESS);
  ASSERT_EQ(count, 2u);
  // Read by value: the handle of a packed record may lie unaligned, where no reference
  // may bind to it.
  const HRASCONN handle = records[1].hrasconn;
  // The number before the tab in the list file is the handle itself, here 9 for Home ISP.
  EXPECT_EQ(handle, reinterpret_cast<HRASCONN>(9));
  EXPECT_STREQ(records[1].szEntryName, "Home ISP");
}

TEST_F(StandinTest, EnumerationsWriteEveryByteOfTheBufferTheyWereToldOf) {
  WriteConnections("4\tOffice\n");
  auto enumConnections = Get<RasEnumConnectionsA_t>("RasEnumConnectionsA");
  auto enumEntries = Get<RasEnumEntriesA_t>("RasEnumEntriesA");
  std::array<RASCONNA, 3> connections{};
  connections[0].dwSize = kRasConnSize;
  std::uint32_t bytes = sizeof connections;
  std::uint32_t count = 0;
  ASSERT_EQ(enumConnections(connections.data(), &bytes, &count), RAS_SUCCESS);
  EXPECT_EQ(bytes, kRasConnSize);
  const auto* beyond = reinterpret_cast<const unsigned char*>(&connections[1]);
  // One connection fills one of three records. The other two must carry the 0xA5 filler to the
  // last byte, which shows that the library writes as far as the stated size and not just the
  // records it fills.
  EXPECT_EQ(std::count(beyond, beyond + 2 * sizeof(RASCONNA), 0xA5), 2 * sizeof(RASCONNA));

  std::array<RASENTRYNAMEA, 4> entries{};
  entries[0].dwSize = kRasEntryNameSize;
  bytes = sizeof entries - 1;  // the last byte is not the library's
  ASSERT_EQ(enumEntries(nullptr, nullptr, entries.data(), &bytes, &count), RAS_SUCCESS);
  ASSERT_EQ(count, 3u);
  // The fourth record is unused and one byte short: its filler must stop after size - 1 bytes, and
  // the byte after that keeps the zero it was initialised with.
  const auto* last = reinterpret_cast<const unsigned char*>(&entries[3]);
  EXPECT_EQ(std::count(last, last + sizeof(RASENTRYNAMEA) - 1, 0xA5), sizeof(RASENTRYNAMEA) - 1);
  EXPECT_EQ(last[sizeof(RASENTRYNAMEA) - 1], 0);
}

// A dial can fail and still leave something to hang up: this entry makes it return 678, yet the
// handle is set and the connection stays listed until RasHangUpA ends it.
TEST_F(StandinTest, HalfMadeDialHandsOutAHandleAndListsItsConnection) {
  WritePhoneBook("[Half made]\nDial = half-made 678\n");
  auto dial = Get<RasDialA_t>("RasDialA");
  auto hangUp = Get<RasHangUpA_t>("RasHangUpA");
  RASDIALPARAMSA params = DialParams("Half made");
  HRASCONN connection = nullptr;
  EXPECT_EQ(dial(nullptr, nullptr, &params, 0, nullptr, &connection), 678u);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(ReadConnections(),
            std::to_string(reinterpret_cast<std::uintptr_t>(connection)) + "\tHalf made\n");
  EXPECT_EQ(hangUp(connection), RAS_SUCCESS);
  // Empty rather than missing: hanging up takes out the line and leaves the file.
  EXPECT_EQ(ReadConnections(), "");
}

// Each call has one thing wrong: in turn the structure size, the entry name, the fourth argument
// and the null place for the handle. DialParams is called anew so that the previous wrong value
// does not mask the next.
TEST_F(StandinTest, DialChecksItsArguments) {
  auto dial = Get<RasDialA_t>("RasDialA");
  HRASCONN connection = nullptr;
  RASDIALPARAMSA params = DialParams("Office");
  params.dwSize = 1048;
  EXPECT_EQ(dial(nullptr, nullptr, &params, 0, nullptr, &connection), ERROR_INVALID_SIZE);
  params = DialParams("Nowhere");
  EXPECT_EQ(dial(nullptr, nullptr, &params, 0, nullptr, &connection),
            ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  params = DialParams("Office");
  EXPECT_EQ(dial(nullptr, nullptr, &params, 1, nullptr, &connection), kRasErrorInvalidParameter);
  EXPECT_EQ(dial(nullptr, nullptr, &params, 0, nullptr, nullptr), kRasErrorInvalidParameter);
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(ReadConnections(), "<missing>");
}

TEST_F(StandinTest, SynchronousDialConnectsAndHangUpEndsIt) {
  auto dial = Get<RasDialA_t>("RasDialA");
  auto hangUp = Get<RasHangUpA_t>("RasHangUpA");
  auto status = Get<RasGetConnectStatusA_t>("RasGetConnectStatusA");
  RASDIALPARAMSA params = DialParams("Office");
  HRASCONN connection = nullptr;
  // A null notifier makes RasDialA wait until the dial has ended, so the state can be read at
  // once.
  ASSERT_EQ(dial(nullptr, nullptr, &params, 0, nullptr, &connection), RAS_SUCCESS);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(ReadConnections(),
            std::to_string(reinterpret_cast<std::uintptr_t>(connection)) + "\tOffice\n");

  RASCONNSTATUSA state{};
  state.dwSize = kRasConnStatusSize;
  EXPECT_EQ(status(connection, &state), RAS_SUCCESS);
  EXPECT_EQ(state.rasconnstate, RASCS_Connected);

  EXPECT_EQ(hangUp(connection), RAS_SUCCESS);
  // The handle dies with the first hang-up; a second one and a status query both report it as
  // invalid.
  EXPECT_EQ(hangUp(connection), kRasErrorInvalidHandle);
  EXPECT_EQ(status(connection, &state), kRasErrorInvalidHandle);
  EXPECT_EQ(ReadConnections(), "");
}

TEST_F(StandinTest, EntryDialParamsAreReadButNeverWritten) {
  auto getParams = Get<RasGetEntryDialParamsA_t>("RasGetEntryDialParamsA");
  auto setParams = Get<RasSetEntryDialParamsA_t>("RasSetEntryDialParamsA");
  RASDIALPARAMSA params = DialParams("Office");
  // Starts at -1, which is neither of the two answers, so a flag left unwritten would show.
  std::int32_t saved = -1;
  ASSERT_EQ(getParams(nullptr, &params, &saved), RAS_SUCCESS);
  EXPECT_EQ(saved, 1);
  EXPECT_STREQ(params.szUserName, "alice");
  EXPECT_STREQ(params.szPassword, "s3cret");

  params = DialParams("Home ISP");
  ASSERT_EQ(getParams(nullptr, &params, &saved), RAS_SUCCESS);
  EXPECT_EQ(saved, 0);
  EXPECT_STREQ(params.szPassword, "");

  params.dwSize = 0;
  EXPECT_EQ(getParams(nullptr, &params, &saved), ERROR_INVALID_SIZE);
  params = DialParams("Office");
  // A known entry fails on writing and an unknown one on lookup, so the lookup comes first.
  EXPECT_EQ(setParams(nullptr, &params, 0), ERROR_CANNOT_WRITE_PHONEBOOK);
  params = DialParams("Nowhere");
  EXPECT_EQ(setParams(nullptr, &params, 0), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
}

// The saved flag and the password text are independent: PasswordSaved = no turns the flag to 0
// although the text is still handed out.
TEST_F(StandinTest, APasswordTextCanBeHandedOutAsNotSaved) {
  WritePhoneBook("[Not saved]\nUserName = dave\nPassword = leftover\nPasswordSaved = no\n");
  auto getParams = Get<RasGetEntryDialParamsA_t>("RasGetEntryDialParamsA");
  RASDIALPARAMSA params = DialParams("Not saved");
  std::int32_t saved = -1;
  ASSERT_EQ(getParams(nullptr, &params, &saved), RAS_SUCCESS);
  EXPECT_EQ(saved, 0);
  EXPECT_STREQ(params.szPassword, "leftover");
}

TEST_F(StandinTest, ErrorStringNeedsRoomForTheWholeText) {
  auto errorString = Get<RasGetErrorStringA_t>("RasGetErrorStringA");
  char text[64];
  ASSERT_EQ(errorString(691, text, sizeof text), RAS_SUCCESS);
  EXPECT_NE(std::string(text).find("691"), std::string::npos);
  // Four bytes would hold 691 and its NUL but not the text around it, and the call fails instead
  // of cutting the text short.
  EXPECT_EQ(errorString(691, text, 4), ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(errorString(691, nullptr, sizeof text), kRasErrorInvalidParameter);
}

}  // namespace
