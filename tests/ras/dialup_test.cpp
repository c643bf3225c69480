// The binding, the enumerations and the stored credentials of the dial-up unit, against
// the stand-in library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ras/dialup.h"
#include "tests/ras/standin_fixture.h"

namespace {

using rastest::NumberedNames;
using rastest::NumberedPhoneBook;
using rastest::StandinBuild;
using rastest::StandinFixture;

// The entries differ in what they save: Office has a user name and a password, Home ISP only a
// user name, Backup line neither.
constexpr char kPhoneBook[] =
    "; sample phone book\n"
    "[Office]\n"
    "UserName = alice\n"
    "Password = s3cret\n"
    "\n"
    "# no saved password\n"
    "[Home ISP]\n"
    "UserName=bob\n"
    "[Backup line]\n"
    "Dial = error 678\n";

// Holds both results of GetEntryCredentials so that one comparison checks them together; a
// default-constructed value means that nothing was found.
struct Credentials {
  std::u16string userName;
  std::u16string password;
  bool operator==(const Credentials&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Credentials.
void PrintTo(const Credentials& c, std::ostream* os) {
  *os << "{" << testing::PrintToString(c.userName) << ", " << testing::PrintToString(c.password)
      << "}";
}

// Both strings start as "stale", so a call that leaves either output untouched fails even where
// empty strings are expected.
Credentials CredentialsOf(const std::u16string& entryName) {
  Credentials credentials{u"stale", u"stale"};
  GetEntryCredentials(entryName, credentials.userName, credentials.password);
  return credentials;
}

// --- Binding -----------------------------------------------------------------------

class BindingTest : public StandinFixture {};

// The phone book and the connection list are filled on purpose: the empty answers then come from
// the absent library and not from absent data. GetEntryNames returns an empty string here, whereas
// a loaded library that lacks the entry point makes it throw.
TEST_F(BindingTest, WithoutLibraryEveryOperationGivesItsNeutralAnswer) {
  WritePhoneBook(kPhoneBook);
  WriteConnections("1\tOffice\n");
  Install(StandinBuild::kNone);

  EXPECT_FALSE(RasApiLoaded());
  EXPECT_EQ(GetEntryNames(), u"");
  EXPECT_FALSE(IsRasConnected());
  EXPECT_FALSE(DialEntry(u"Office", u"alice", u"s3cret"));
  HangUpAll();
  EXPECT_EQ(CredentialsOf(u"Office"), (Credentials{}));
  // The notification carries both a connected state and error 678. Acting on the state would clear
  // DialWaiting and acting on the error would set DialFailed, so the two checks below catch
  // either.
  DialWaiting = true;
  DialNotify(WM_RASDIALEVENT, RASCS_Connected, 678);
  EXPECT_TRUE(DialWaiting);
  EXPECT_FALSE(DialFailed);
  EXPECT_EQ(ReadConnections(), "1\tOffice\n");
}

TEST_F(BindingTest, UnloadWithoutLoadDoesNothing) {
  UnloadRasApi();
  EXPECT_FALSE(RasApiLoaded());
}

// The two builds answer GetEntryNames differently, names from the full one and an exception from
// the other, so the result tells which file is bound.
TEST_F(BindingTest, SecondLoadKeepsTheFirstBinding) {
  WritePhoneBook(kPhoneBook);
  Install(StandinBuild::kFull);
  ASSERT_TRUE(RasApiLoaded());
  // Replace the file with a build lacking RasEnumEntriesA: a second load must not see it.
  RemoveLibraryFile();
  Install(StandinBuild::kWithoutEnumEntries);
  EXPECT_EQ(GetEntryNames(), u"Office\tHome ISP\tBackup line");

  // Only after an unload does a new load take the file that now lies in the folder, and the
  // exception below proves that it did.
  UnloadRasApi();
  EXPECT_FALSE(RasApiLoaded());
  LoadRasApi();
  ASSERT_TRUE(RasApiLoaded());
  EXPECT_THROW(GetEntryNames(), ERasEntryPointMissing);
}

// One loaded library gives both answers, so the folder is looked up at the call and not fixed at
// load time. The new folder holds no phone book, hence the empty list.
TEST_F(BindingTest, PhoneBookIsReadFromRasapi32DirElseBesideTheLibrary) {
  WritePhoneBook(kPhoneBook);
  Install(StandinBuild::kFull);
  auto elsewhere = folder() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  setenv("RASAPI32_DIR", elsewhere.c_str(), 1);
  EXPECT_EQ(GetEntryNames(), u"");
  // The variable belongs to the whole process and would redirect later tests too. The check above
  // is an EXPECT, so a mismatch there still reaches this line.
  unsetenv("RASAPI32_DIR");
  EXPECT_EQ(GetEntryNames(), u"Office\tHome ISP\tBackup line");
}

// A missing entry point does not fail the load; it shows only when the operation that needs it is
// called, and the others go on working.
TEST_F(BindingTest, WithoutEnumEntriesOnlyTheEntryListFails) {
  WritePhoneBook(kPhoneBook);
  WriteConnections("5\tOffice\n");
  Install(StandinBuild::kWithoutEnumEntries);

  EXPECT_TRUE(RasApiLoaded());
  EXPECT_THROW(GetEntryNames(), ERasEntryPointMissing);
  EXPECT_TRUE(IsRasConnected());
  EXPECT_EQ(CredentialsOf(u"Office"), (Credentials{u"alice", u"s3cret"}));
  HangUpAll();
  EXPECT_EQ(ReadConnections(), "");
}

// --- Enumerations and credentials, on the complete library and on the one lacking
// the entry points the program never calls ------------------------------------------

class ServingTest : public StandinFixture, public testing::WithParamInterface<StandinBuild> {
 protected:
  // Hides the fixture's Install, so a plain call in these tests takes the build from the test
  // parameter and each test runs once for each build.
  void Install() { StandinFixture::Install(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Builds, ServingTest,
                         testing::Values(StandinBuild::kFull, StandinBuild::kWithoutUnused),
                         [](const auto& info) { return rastest::BuildName(info.param); });

TEST_P(ServingTest, EntryNamesAreJoinedByTabsInPhoneBookOrder) {
  WritePhoneBook(kPhoneBook);
  Install();
  EXPECT_EQ(GetEntryNames(), u"Office\tHome ISP\tBackup line");
}

// The phone book is rewritten after the library is loaded, so each round also shows that the
// entries are read anew and not kept from the round before.
TEST_P(ServingTest, EveryEntryIsListedAlsoBeyondTheFirstBuffer) {
  Install();
  // 100 and 101 are neighbours so that a mistake of one entry at that size shows; 5000 lies far
  // beyond both.
  for (int count : {0, 1, 3, 100, 101, 5000}) {
    SCOPED_TRACE(count);
    WritePhoneBook(NumberedPhoneBook(count));
    EXPECT_EQ(GetEntryNames(), NumberedNames(count));
  }
}

TEST_P(ServingTest, MissingOrUnreadablePhoneBookListsNothing) {
  Install();
  EXPECT_EQ(GetEntryNames(), u"");
  // A directory at this path exists but cannot be read as a file, which tests a failed read apart
  // from a missing file.
  std::filesystem::create_directory(PhoneBookPath());
  EXPECT_EQ(GetEntryNames(), u"");
  EXPECT_EQ(CredentialsOf(u"Office"), (Credentials{}));
}

// The credentials are those of entryName alone, while names covers the whole book.
struct PhoneBookCase {
  const char* label;
  std::string book;
  std::u16string names;  // GetEntryNames
  std::u16string entryName;
  Credentials credentials;  // of the entry
};

TEST_P(ServingTest, PhoneBookTextIsReadAsTheLibraryReadsIt) {
  // The book is UTF-8 and the results are UTF-16, with the ANSI code page between them: bytes E2
  // 82 AC are U+20AC, which Windows-1252 holds, so the euro sign survives. In the second case "[]"
  // closes Office without opening an entry, so "nameless" is dropped and the user name stays
  // alice.
  const PhoneBookCase cases[] = {
      // U+03A9 has no place in the ANSI code page and crosses as '?'.
      {"names outside ASCII come back through the ANSI code page",
       "[B\xC3\xBCro K\xC3\xB6ln]\nUserName = J\xC3\xBCrgen\nPassword = \xE2\x82\xAC"
       "uro\n"
       "[\xCE\xA9mega]\n",
       u"B\u00FCro K\u00F6ln\t?mega",
       u"B\u00FCro K\u00F6ln",
       {u"J\u00FCrgen", u"\u20ACuro"}},
      {"malformed lines are skipped",
       "stray line without equals\n"
       "UserName = before any entry\n"
       "[Office\n"
       "[Office]\n"
       "this is not a key\n"
       "= no key\n"
       "UserName = alice\n"
       "[]\n"
       "UserName = nameless\n"
       "[Home ISP]\n",
       u"Office\tHome ISP",
       u"Office",
       {u"alice", u""}},
  };
  Install();
  for (const PhoneBookCase& c : cases) {
    SCOPED_TRACE(c.label);
    WritePhoneBook(c.book);
    EXPECT_EQ(GetEntryNames(), c.names);
    EXPECT_EQ(CredentialsOf(c.entryName), c.credentials);
  }
}

struct CredentialsCase {
  const char* label;
  std::u16string entryName;
  Credentials expected;
};

TEST_P(ServingTest, CredentialsOfAnEntry) {
  // 256 bytes is the longest name that is accepted; the case with one more finds nothing.
  const std::string longName(256, 'L');
  WritePhoneBook(std::string(kPhoneBook) + "[" + longName + "]\nUserName = long\n" +
                 "[Empty password]\nUserName = carol\nPassword =\n" +
                 "[Not saved]\nUserName = dave\nPassword = leftover\nPasswordSaved = no\n" +
                 "[B\xC3\xBCro ??]\nUserName = eve\n");
  Install();
  // The name with a NUL is built with its length, 6 + 1 + 4 = 11, because the literal alone would
  // end at the NUL and the cut would go untested.
  const CredentialsCase cases[] = {
      {"saved password", u"Office", {u"alice", u"s3cret"}},
      {"no saved password", u"Home ISP", {u"bob", u""}},
      {"saved empty password", u"Empty password", {u"carol", u""}},
      // the library leaves a text in the field, yet says no password is saved
      {"a password text not saved", u"Not saved", {u"dave", u""}},
      {"nothing saved", u"Backup line", {u"", u""}},
      {"unknown entry", u"Nowhere", {}},
      {"empty name", u"", {}},
      {"name cut at a NUL", std::u16string(u"Office\0Home", 11), {u"alice", u"s3cret"}},
      {"256-byte name", std::u16string(256, u'L'), {u"long", u""}},
      {"257-byte name", std::u16string(257, u'L'), {}},
      {"name the code page holds", u"B\u00FCro ??", {u"eve", u""}},
      // would become "B\u00FCro ??": refused, never another entry's credentials
      {"name the code page cannot hold", u"B\u00FCro \u6771\u4EAC", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CredentialsOf(c.entryName), c.expected) << c.label;
  }
}

// No phone book is written here, so a connection counts without its entry being known.
TEST_P(ServingTest, ConnectionsAreCountedWhateverTheirEntry) {
  Install();
  EXPECT_FALSE(IsRasConnected()) << "no rasconn.txt";
  WriteConnections("");
  EXPECT_FALSE(IsRasConnected()) << "empty rasconn.txt";
  WriteConnections("9\tSomewhere else\n");
  EXPECT_TRUE(IsRasConnected());
}

// The three connections end in LF, in CR LF and in nothing, and all must be recognised. The line
// without a handle and a tab is no connection and has to survive the rewrite.
TEST_P(ServingTest, HangUpAllEndsEveryConnectionAndKeepsForeignLines) {
  WriteConnections("3\tOffice\nnot a connection\n4\tHome ISP\r\n12\tBackup line");
  Install();
  HangUpAll();
  EXPECT_EQ(ReadConnections(), "not a connection\n");
  EXPECT_FALSE(IsRasConnected());
}

// "<missing>" stands for an absent file, so the first check shows that hanging up with nothing
// connected does not create the list.
TEST_P(ServingTest, HangUpAllWithoutConnectionsChangesNothing) {
  Install();
  HangUpAll();
  EXPECT_EQ(ReadConnections(), "<missing>");
  WriteConnections("not a connection\n");
  HangUpAll();
  EXPECT_EQ(ReadConnections(), "not a connection\n");
}

TEST_P(ServingTest, EveryConnectionIsSeenAndHungUpAlsoBeyondTheFirstBuffer) {
  Install();
  for (int count : {0, 100, 101, 1000}) {
    SCOPED_TRACE(count);
    std::string connections;
    for (int handle = 1; handle <= count; ++handle) {
      connections += std::to_string(handle) + "\tEntry\n";
    }
    // The foreign line keeps the file from being empty: with count 0 it is all there is and must
    // not pass for a connection, and after the hang-up it must be all that is left.
    WriteConnections(connections + "not a connection\n");
    EXPECT_EQ(IsRasConnected(), count > 0);
    HangUpAll();
    EXPECT_EQ(ReadConnections(), "not a connection\n");
  }
}

// The directory in place of the list can be neither read nor written as a file. Office with its
// saved credentials is a valid dial, so the false result comes from the list, and the last check
// shows that the directory was not replaced.
TEST_P(ServingTest, UnreadableConnectionListGivesNeutralAnswers) {
  WritePhoneBook(kPhoneBook);
  std::filesystem::create_directory(ConnectionsPath());
  Install();
  EXPECT_FALSE(IsRasConnected());
  HangUpAll();
  EXPECT_FALSE(DialEntry(u"Office", u"alice", u"s3cret"));
  EXPECT_TRUE(std::filesystem::is_directory(ConnectionsPath()));
}

}  // namespace
