// The mapping between NetworkManager and the Remote Access library's codes and records,
// and the reader of NetworkManager's settings maps.
#include "nmras/mapping.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "nmras/bus.h"
#include "platform/text.h"
#include "tests/support/code_page.h"

namespace nmras {
namespace {

TEST(DialErrorFor, RefusedSecretsAre691WhateverTheReason) {
  for (std::uint32_t reason = 0; reason <= 14; ++reason) {
    EXPECT_EQ(DialErrorFor(reason, true), ERROR_AUTHENTICATION_FAILURE) << reason;
  }
}

TEST(DialErrorFor, TheReasonChoosesTheCodeOtherwise) {
  const struct {
    std::uint32_t reason;
    std::uint32_t code;
  } cases[] = {
      {9, ERROR_AUTHENTICATION_FAILURE},        // no secrets
      {10, ERROR_AUTHENTICATION_FAILURE},       // login failed
      {11, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},  // the profile was removed
      {2, kErrorUserDisconnection},             // taken down by a user
      {4, kErrorDisconnection},                 // the service stopped
      {6, kErrorNoAnswer},                      // timed out
      {7, kErrorNoAnswer},                      // the service did not start in time
      {3, kErrorFromDevice},                    // the device went away
      {0, kErrorFromDevice},                    // unknown
      {99, kErrorFromDevice},                   // a reason of a later NetworkManager
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DialErrorFor(c.reason, false), c.code) << c.reason;
    EXPECT_NE(ErrorText(c.code).find(' '), std::string::npos);
    EXPECT_EQ(ErrorText(c.code).find("Remote Access error"), std::string::npos) << c.code;
  }
}

TEST(ActivationErrorFor, AnUnknownProfileIs623AndAMissingServiceIsADisconnection) {
  EXPECT_EQ(ActivationErrorFor("org.freedesktop.NetworkManager.UnknownConnection"),
            ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  EXPECT_EQ(ActivationErrorFor("org.freedesktop.DBus.Error.ServiceUnknown"), kErrorDisconnection);
  EXPECT_EQ(ActivationErrorFor("org.freedesktop.DBus.Error.NoReply"), kErrorDisconnection);
  EXPECT_EQ(ActivationErrorFor("org.freedesktop.NetworkManager.UnknownDevice"), kErrorFromDevice);
  EXPECT_EQ(ActivationErrorFor(""), kErrorFromDevice);
}

TEST(DialSteps, ReportTheStatesTheProgramKnowsInTheirOrder) {
  EXPECT_EQ(NotifiedState(DialStep::kStarting), RASCS_OpenPort);
  EXPECT_EQ(NotifiedState(DialStep::kActivating), RASCS_ConnectDevice);
  EXPECT_EQ(NotifiedState(DialStep::kAuthenticating), RASCS_Authenticate);
  EXPECT_EQ(NotifiedState(DialStep::kActivated), RASCS_Connected);
  EXPECT_EQ(StepOf(ActiveState::kActivated), DialStep::kActivated);
  EXPECT_EQ(StepOf(ActiveState::kActivating), DialStep::kActivating);
  EXPECT_FALSE(StepOf(ActiveState::kDeactivating));
  EXPECT_FALSE(StepOf(ActiveState::kDeactivated));
  EXPECT_EQ(ConnectStatusOf(ActiveState::kActivated), RASCS_Connected);
  EXPECT_EQ(ConnectStatusOf(ActiveState::kDeactivated), RASCS_Disconnected);
}

TEST(CredentialKeysOf, TakesTheFirstRowWhoseSettingTheProfileHas) {
  const struct {
    std::set<std::string, std::less<>> settings;
    const char* expected;  // null: no credentials
  } cases[] = {
      {{"connection", "bridge"}, nullptr},
      {{"connection", "802-3-ethernet", "802-1x"}, "802-1x"},
      {{"connection", "pppoe", "ppp", "802-3-ethernet"}, "pppoe"},
      {{"connection", "vpn"}, "vpn"},
      {{"connection", "gsm", "ppp"}, "gsm"},
  };
  for (const auto& c : cases) {
    auto keys = CredentialKeysOf([&](std::string_view s) { return c.settings.contains(s); });
    if (!c.expected) {
      EXPECT_FALSE(keys);
    } else {
      ASSERT_TRUE(keys) << c.expected;
      EXPECT_EQ(keys->setting, c.expected);
    }
  }
}

TEST(EntryNames, CrossInTheAnsiCodePageAndOnlyExactOnesCanBeDialled) {
  const test_support::PinnedAnsiCodePage windows1252(plat::kCodePageWindows1252);
  EXPECT_EQ(ListedName("Office"), "Office");
  EXPECT_EQ(ListedName("B\xC3\xBCro"), "B\xFCro");
  EXPECT_EQ(DialableName("B\xC3\xBCro"), "B\xFCro");
  // Cyrillic: listed as '?' but never found by that name.
  EXPECT_EQ(ListedName("\xD0\x9E\xD1\x84"), "??");
  EXPECT_FALSE(DialableName("\xD0\x9E\xD1\x84"));
  // A name longer than the record's field is not listed, rather than listed cut.
  EXPECT_EQ(ListedName(std::string(RAS_MaxEntryName, 'x'))->size(), RAS_MaxEntryName);
  EXPECT_FALSE(ListedName(std::string(RAS_MaxEntryName + 1, 'x')));
  EXPECT_FALSE(DialableName(std::string(RAS_MaxEntryName + 1, 'x')));
  // Two bytes in UTF-8, one in the code page: it fits.
  EXPECT_TRUE(ListedName(std::string(RAS_MaxEntryName / 2 + 1, 'x') + "\xC3\xBC" +
                         std::string(RAS_MaxEntryName / 2 - 2, 'x')));
}

// In a UTF-8 locale every name crosses whole; the record's 256 bytes count in UTF-8.
TEST(EntryNames, CrossWholeInUtf8WithinTheRecordsBytes) {
  const test_support::PinnedAnsiCodePage utf8(plat::kCodePageUtf8);
  const std::string cyrillicDe = "\xD0\x94";
  std::string longest;  // 128 letters, 256 bytes
  for (int i = 0; i < 128; ++i) longest += cyrillicDe;
  struct Case {
    std::string name;
    bool listedAndDialable;
  };
  const Case cases[] = {
      {"\xD0\x9E\xD1\x84\xD0\xB8\xD1\x81 VPN", true},  // Cyrillic
      {"\xE6\x9D\xB1\xE4\xBA\xAC", true},              // CJK
      {"B\xC3\xBCro", true},
      {longest, true},
      {longest + "x", false},  // 257 bytes: left out rather than cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListedName(c.name), c.listedAndDialable ? std::optional(c.name) : std::nullopt);
    EXPECT_EQ(DialableName(c.name), c.listedAndDialable ? std::optional(c.name) : std::nullopt);
  }
}

TEST(TakesPart, EveryTypeButTheLoopback) {
  EXPECT_FALSE(TakesPart("loopback"));
  for (const char* type : {"bridge", "802-3-ethernet", "vpn", "pppoe", "wireguard", ""}) {
    EXPECT_TRUE(TakesPart(type)) << type;
  }
}

TEST(DeviceTypeOf, IsTheProfileTypeCutToTheField) {
  EXPECT_EQ(DeviceTypeOf("bridge"), "bridge");
  EXPECT_EQ(DeviceTypeOf("802-11-olpc-mesh-x"), "802-11-olpc-mesh");
}

// A settings map built as NetworkManager sends one, read back. sd-bus builds messages
// only on an open bus: one end of a socket pair serves.
class SettingsMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets_), 0);
    ASSERT_GE(sd_bus_new(&bus_), 0);
    ASSERT_GE(sd_bus_set_fd(bus_, sockets_[0], sockets_[0]), 0);
    ASSERT_GE(sd_bus_start(bus_), 0);
    ASSERT_GE(sd_bus_message_new_method_call(bus_, &message_, "a.b", "/a", "a.b", "M"), 0);
  }
  void TearDown() override {
    sd_bus_message_unref(message_);
    sd_bus_close_unref(bus_);  // closes sockets_[0]
    close(sockets_[1]);
  }
  std::map<std::string, std::string> Read(bool& read) {
    std::map<std::string, std::string> texts;
    EXPECT_GE(sd_bus_message_seal(message_, 1, 0), 0);
    EXPECT_GE(sd_bus_message_rewind(message_, true), 0);
    read = ReadSettings(message_,
                        [&](std::string_view setting, std::string_view key, std::string_view text) {
                          texts[std::string(setting) + '/' + std::string(key)] = text;
                        });
    return texts;
  }
  int sockets_[2] = {-1, -1};
  sd_bus* bus_ = nullptr;
  sd_bus_message* message_ = nullptr;
};

TEST_F(SettingsMap, GivesTextsAndStringMapEntriesAndSkipsTheRest) {
  ASSERT_GE(sd_bus_message_append(message_, "a{sa{sv}}", 2,                    //
                                  "connection", 3,                             //
                                  "id", "s", "Office VPN",                     //
                                  "autoconnect", "b", 0,                       //
                                  "permissions", "as", 2, "user:a", "user:b",  //
                                  "vpn", 2,                                    //
                                  "user-name", "s", "alice",                   //
                                  "secrets", "a{ss}", 2, "password", "s3cret", "otp", "1"),
            0);
  bool read = false;
  auto texts = Read(read);
  EXPECT_TRUE(read);
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"connection/id", "Office VPN"},
                                                       {"vpn/user-name", "alice"},
                                                       {"vpn/secrets.password", "s3cret"},
                                                       {"vpn/secrets.otp", "1"}}));
}

TEST_F(SettingsMap, AnythingElseIsNotRead) {
  ASSERT_GE(sd_bus_message_append(message_, "a{ss}", 1, "id", "Office"), 0);
  bool read = true;
  EXPECT_TRUE(Read(read).empty());
  EXPECT_FALSE(read);
}

}  // namespace
}  // namespace nmras
