// The mapping between NetworkManager and the Remote Access library's codes and records,
// and the reader of NetworkManager's settings maps.
#include "nmras/mapping.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "nmras/bus.h"
#include "nmras/face.h"
#include "platform/text.h"
#include "tests/nm/socket_pair_bus.h"
#include "tests/support/code_page.h"

namespace nmras {
namespace {

// Refused secrets, the second argument, outweigh the reason: even a removed profile (11) or a
// timeout (6), which have codes of their own in the next test, then count as a failed login.
TEST(DialErrorFor, RefusedSecretsAre691WhateverTheReason) {
  for (std::uint32_t reason = 0; reason <= 14; ++reason) {
    EXPECT_EQ(DialErrorFor(reason, true), ERROR_AUTHENTICATION_FAILURE) << reason;
  }
}

// With no secrets refused the reason decides. Reasons without a code of their own, such as 0 and
// 99, end at kErrorFromDevice, so the mapping has an answer for numbers it does not know.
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
    // Each code chosen above must also have words to show: a text with at least one blank in it
    // and without the phrase Remote Access error.
    EXPECT_NE(ErrorText(c.code).find(' '), std::string::npos);
    EXPECT_EQ(ErrorText(c.code).find("Remote Access error"), std::string::npos) << c.code;
  }
}

// Here the D-Bus error name is all there is to go by. A missing profile gets the same code as
// reason 11 above, the bus's errors for an absent service the same as reason 4, and other names,
// the empty one included, give kErrorFromDevice.
TEST(ActivationErrorFor, AnUnknownProfileIs623AndAMissingServiceIsADisconnection) {
  const struct {
    const char* errorName;
    std::uint32_t code;
  } cases[] = {
      {"org.freedesktop.NetworkManager.UnknownConnection", ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
      // Every answer of the bus itself that says NetworkManager is not there.
      {"org.freedesktop.DBus.Error.ServiceUnknown", kErrorDisconnection},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", kErrorDisconnection},
      {"org.freedesktop.DBus.Error.NoReply", kErrorDisconnection},
      {"org.freedesktop.DBus.Error.Timeout", kErrorDisconnection},
      {"org.freedesktop.DBus.Error.Disconnected", kErrorDisconnection},
      {"org.freedesktop.NetworkManager.UnknownDevice", kErrorFromDevice},
      {"org.freedesktop.NetworkManager.ConnectionActivating", kErrorFromDevice},
      {"", kErrorFromDevice},
  };
  for (const auto& c : cases) EXPECT_EQ(ActivationErrorFor(c.errorName), c.code) << c.errorName;
}

// Reading a list can go on when a single object fails, but not when nobody answers. The names are
// split by that: running out of time, memory or limits counts as gone, while a missing object,
// method, interface or property, or a refused permission, concerns one item. An empty name does
// not count as gone.
TEST(MeansNotThere, TheBusOrNetworkManagerGoneEndsAnEnumerationAnObjectGoneDoesNot) {
  const struct {
    const char* errorName;
    bool notThere;
  } cases[] = {
      {"org.freedesktop.DBus.Error.NoReply", true},  // also a call cut at its deadline
      {"org.freedesktop.DBus.Error.Timeout", true},
      {"org.freedesktop.DBus.Error.TimedOut", true},
      {"org.freedesktop.DBus.Error.Disconnected", true},
      {"org.freedesktop.DBus.Error.ServiceUnknown", true},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", true},
      {"org.freedesktop.DBus.Error.NoServer", true},
      {"org.freedesktop.DBus.Error.NoNetwork", true},
      {"org.freedesktop.DBus.Error.LimitsExceeded", true},
      {"org.freedesktop.DBus.Error.NoMemory", true},
      // A profile or connection removed while a list is read: NetworkManager (GDBus)
      // and sd-bus answer so for an object that is not there.
      {"org.freedesktop.DBus.Error.UnknownObject", false},
      {"org.freedesktop.DBus.Error.UnknownMethod", false},
      {"org.freedesktop.DBus.Error.UnknownInterface", false},
      {"org.freedesktop.DBus.Error.UnknownProperty", false},
      // A profile this user may not read.
      {"org.freedesktop.NetworkManager.Settings.PermissionDenied", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MeansNotThere(c.errorName), c.notThere) << c.errorName;
}

// A caller that waits for RASCS_Connected relies on kActivated being the only one of these four
// steps that gives it.
TEST(DialSteps, ReportTheStatesTheProgramKnowsInTheirOrder) {
  EXPECT_EQ(NotifiedState(DialStep::kStarting), RASCS_OpenPort);
  EXPECT_EQ(NotifiedState(DialStep::kActivating), RASCS_ConnectDevice);
  EXPECT_EQ(NotifiedState(DialStep::kAuthenticating), RASCS_Authenticate);
  EXPECT_EQ(NotifiedState(DialStep::kActivated), RASCS_Connected);
}

// Two views of one state: the step a dial has reached, and the status of a connection. They part
// when the connection goes down, where there is no step but the status is RASCS_Disconnected.
// kUnknown gives the same pair as kActivating, so a dial that has just begun is not taken for one
// that ended.
TEST(ActiveStates, EveryStateHasItsStepAndStatus) {
  const struct {
    ActiveState state;
    std::optional<DialStep> step;  // nothing: going down
    RASCONNSTATE status;
  } cases[] = {
      // Unknown is what NetworkManager reports before it has a state: not going down.
      {ActiveState::kUnknown, DialStep::kActivating, RASCS_ConnectDevice},
      {ActiveState::kActivating, DialStep::kActivating, RASCS_ConnectDevice},
      {ActiveState::kActivated, DialStep::kActivated, RASCS_Connected},
      {ActiveState::kDeactivating, std::nullopt, RASCS_Disconnected},
      {ActiveState::kDeactivated, std::nullopt, RASCS_Disconnected},
  };
  for (const auto& c : cases) {
    // Converted so that a failed check prints the state's number.
    const auto number = static_cast<std::uint32_t>(c.state);
    EXPECT_EQ(StepOf(c.state), c.step) << number;
    EXPECT_EQ(ConnectStatusOf(c.state), c.status) << number;
  }
}

// Builds a profile from triples of setting, key and text, in the flattened form that ReadSettings
// delivers. An entry of a string map inside a setting has the map's name in front of its key, so
// username in the data map of vpn is written as data.username.
ProfileSettings SettingsOf(
    std::initializer_list<std::tuple<const char*, const char*, const char*>> texts) {
  ProfileSettings settings;
  for (const auto& [setting, key, text] : texts) settings.Set(setting, key, text);
  return settings;
}

// Checks the rule twice, on the bare type texts and on a whole profile, so that the two ways of
// asking cannot drift apart. Bluetooth needs its second text for an answer: dun counts as remote
// access, while panu, nap and an empty text do not.
TEST(RemoteAccess, OnlyRemoteAccessProfileTypesAreEntriesAndConnections) {
  const struct {
    const char* type;
    const char* bluetoothType;
    bool remoteAccess;
  } cases[] = {
      {"vpn", "", true},
      {"wireguard", "", true},
      {"pppoe", "", true},
      {"gsm", "", true},
      {"cdma", "", true},
      {"adsl", "", true},
      {"bluetooth", "dun", true},
      {"bluetooth", "panu", false},
      {"bluetooth", "nap", false},
      {"bluetooth", "", false},
      {"802-3-ethernet", "", false},
      {"802-11-wireless", "", false},
      {"bridge", "", false},
      {"bond", "", false},
      {"team", "", false},
      {"vlan", "", false},
      {"macvlan", "", false},
      {"tun", "", false},
      {"veth", "", false},
      {"loopback", "", false},
      {"infiniband", "", false},
      {"ip-tunnel", "", false},
      {"generic", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRemoteAccessType(c.type, c.bluetoothType), c.remoteAccess)
        << c.type << " " << c.bluetoothType;
    ProfileSettings profile = SettingsOf({{"connection", "type", c.type}});
    // Left out when empty, so the profile is also tried with no bluetooth setting at all, not just
    // with one whose type is empty.
    if (*c.bluetoothType) profile.Set("bluetooth", "type", c.bluetoothType);
    EXPECT_EQ(IsRemoteAccess(profile), c.remoteAccess) << c.type << " " << c.bluetoothType;
  }
}

// The rows with a login have no connection.type: the setting that is present is enough to choose
// the keys. For vpn the service type picks the plugin's own names, so vpnc has its user under
// data.Xauth username and pptp under data.user. If that key has no text, vpn.user-name is read
// instead. The last row fills data.user for a service that is not known, so the key is not looked
// at and the user name stays empty.
TEST(CredentialKeysOf, ReadsEachTypesAndEachVpnPluginsKeys) {
  const struct {
    ProfileSettings profile;
    const char* userName;  // null: no credentials
    // Empty when the profile has a key for the user name but none for a password; the flags are
    // then not asked for.
    const char* passwordKey;
    const char* passwordFlagsKey;
  } cases[] = {
      {SettingsOf({{"connection", "type", "bridge"}}), nullptr, "", ""},
      {SettingsOf({{"connection", "type", "wireguard"}, {"wireguard", "private-key-flags", "1"}}),
       nullptr, "", ""},
      {SettingsOf({{"pppoe", "username", "alice"}, {"802-3-ethernet", "mtu", "0"}}), "alice",
       "password", "password-flags"},
      {SettingsOf({{"gsm", "username", "web"}, {"gsm", "apn", "internet"}}), "web", "password",
       "password-flags"},
      {SettingsOf({{"bluetooth", "type", "dun"}, {"cdma", "username", "c"}}), "c", "password",
       "password-flags"},
      {SettingsOf({{"adsl", "username", "dsl"}}), "dsl", "password", "password-flags"},
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.openvpn"},
                   {"vpn", "data.username", "bob"}}),
       "bob", "secrets.password", "data.password-flags"},
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.vpnc"},
                   {"vpn", "data.Xauth username", "carol"}}),
       "carol", "secrets.Xauth password", "data.Xauth password-flags"},
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.pptp"},
                   {"vpn", "data.user", "dave"}}),
       "dave", "secrets.password", "data.password-flags"},
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.l2tp"},
                   {"vpn", "data.user", "erin"}}),
       "erin", "secrets.password", "data.password-flags"},
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.strongswan"},
                   {"vpn", "data.user", "frank"}}),
       "frank", "secrets.password", "data.password-flags"},
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.fortisslvpn"},
                   {"vpn", "data.user", "grace"}}),
       "grace", "secrets.password", "data.password-flags"},
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.sstp"},
                   {"vpn", "data.user", "heidi"}}),
       "heidi", "secrets.password", "data.password-flags"},
      // The plugin's key empty: NetworkManager's own vpn.user-name.
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.openvpn"},
                   {"vpn", "user-name", "ivan"}}),
       "ivan", "secrets.password", "data.password-flags"},
      // A web login (openconnect) or a plugin not known: a user name only.
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.openconnect"},
                   {"vpn", "user-name", "judy"}}),
       "judy", "", ""},
      {SettingsOf({{"vpn", "service-type", "org.example.vpn"}, {"vpn", "data.user", "x"}}), "", "",
       ""},
  };
  for (const auto& c : cases) {
    auto keys = CredentialKeysOf(c.profile);
    if (!c.userName) {
      // Having no keys differs from having keys without a password: bridge and wireguard have no
      // login at all, and the flags of wireguard's private key do not change that.
      EXPECT_FALSE(keys);
      continue;
    }
    ASSERT_TRUE(keys) << c.userName;
    EXPECT_EQ(UserNameOf(c.profile, *keys), c.userName);
    EXPECT_EQ(keys->password.Flattened(), c.passwordKey) << c.userName;
    // The name of the flags is formed from the password's key, so it is asked for when there is
    // one. In vpn the two lie in different maps: secrets.password goes with data.password-flags.
    if (keys->password.Present()) {
      EXPECT_EQ(PasswordFlagsKey(*keys), c.passwordFlagsKey);
    }
  }
}

// Names arrive in UTF-8 and become one byte per letter here. Listing puts up with letters the code
// page lacks, but dialling does not, since different names could turn into the same question
// marks. The limit of 256 counts converted bytes: the last name has 129 + 2 + 126 = 257 bytes in
// UTF-8 but 256 in the code page, so it fits.
TEST(EntryNames, CrossInTheAnsiCodePageAndOnlyExactOnesCanBeDialled) {
  // The object has to live as long as the checks below, which expect the bytes of this code page.
  const test_support::PinnedAnsiCodePage windows1252(plat::kCodePageWindows1252);
  EXPECT_EQ(ListedName(ProcessFace(), "Office"), "Office");
  EXPECT_EQ(ListedName(ProcessFace(), "B\xC3\xBCro"), "B\xFCro");
  EXPECT_EQ(DialableName(ProcessFace(), "B\xC3\xBCro"), "B\xFCro");
  // Cyrillic: listed as '?' but never found by that name.
  EXPECT_EQ(ListedName(ProcessFace(), "\xD0\x9E\xD1\x84"), "??");
  // Two letters of two bytes each became two question marks above; here the same name gives no
  // result at all.
  EXPECT_FALSE(DialableName(ProcessFace(), "\xD0\x9E\xD1\x84"));
  // A name longer than the record's field is not listed, rather than listed cut.
  EXPECT_EQ(ListedName(ProcessFace(), std::string(RAS_MaxEntryName, 'x'))->size(),
            RAS_MaxEntryName);
  EXPECT_FALSE(ListedName(ProcessFace(), std::string(RAS_MaxEntryName + 1, 'x')));
  EXPECT_FALSE(DialableName(ProcessFace(), std::string(RAS_MaxEntryName + 1, 'x')));
  // Two bytes in UTF-8, one in the code page: it fits.
  EXPECT_TRUE(ListedName(ProcessFace(), std::string(RAS_MaxEntryName / 2 + 1, 'x') + "\xC3\xBC" +
                                            std::string(RAS_MaxEntryName / 2 - 2, 'x')));
}

// In a UTF-8 locale every name crosses whole; the record's 256 bytes count in UTF-8.
TEST(EntryNames, CrossWholeInUtf8WithinTheRecordsBytes) {
  // With UTF-8 as the code page the bytes do not change, so listing and dialling agree in each
  // row, unlike in Windows-1252, where a Cyrillic name can be listed but not dialled.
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
    EXPECT_EQ(ListedName(ProcessFace(), c.name),
              c.listedAndDialable ? std::optional(c.name) : std::nullopt);
    EXPECT_EQ(DialableName(ProcessFace(), c.name),
              c.listedAndDialable ? std::optional(c.name) : std::nullopt);
  }
}

// Unlike an entry name, a type that is too long is cut and not left out. The field takes 16
// characters, so the 18 of the second text lose their last two.
TEST(DeviceTypeOf, IsTheProfileTypeCutToTheField) {
  EXPECT_EQ(DeviceTypeOf("bridge"), "bridge");
  EXPECT_EQ(DeviceTypeOf("802-11-olpc-mesh-x"), "802-11-olpc-mesh");
}

// The flags are bits: 1 means an agent keeps the password, 2 that it is not saved, 4 that it is
// not required. Either of the last two outweighs the first, so 3 (1 + 2) and 5 (1 + 4) both give
// kNone. A profile with no key for a password, as with openconnect, gives kNone too.
TEST(SavedPasswordOf, FollowsThePasswordsFlags) {
  const auto openvpn = [](const char* flags) {
    ProfileSettings profile =
        SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.openvpn"}});
    // A null pointer leaves the key out altogether, which is a case apart from the text 0, though
    // both must give the same answer.
    if (flags) profile.Set("vpn", "data.password-flags", flags);
    return profile;
  };
  using enum SavedPassword;
  const struct {
    ProfileSettings profile;
    SavedPassword saved;
  } cases[] = {
      {openvpn(nullptr), kNetworkManager},  // left out: its default, none
      {openvpn("0"), kNetworkManager},
      {openvpn("1"), kAgent},  // agent-owned: a desktop's keyring
      {openvpn("2"), kNone},   // not saved
      {openvpn("3"), kNone},
      {openvpn("4"), kNone},  // not required
      {openvpn("5"), kNone},
      {SettingsOf({{"pppoe", "username", "a"}, {"pppoe", "password-flags", "2"}}), kNone},
      {SettingsOf({{"pppoe", "username", "a"}, {"pppoe", "password-flags", "1"}}), kAgent},
      {SettingsOf({{"pppoe", "username", "a"}}), kNetworkManager},
      {SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.openconnect"}}), kNone},
  };
  for (const auto& c : cases) {
    auto keys = CredentialKeysOf(c.profile);
    ASSERT_TRUE(keys);
    // The row's index, which finds the failing case, as the rows have no names.
    EXPECT_EQ(SavedPasswordOf(c.profile, *keys), c.saved) << &c - cases;
  }
}

// Which secrets a copy of the profile would leave to an agent, and whether NetworkManager
// keeps any itself (only then is it asked for them).
TEST(SecretsFlags, TellWhatACopyNeedsAndWhatNetworkManagerKeeps) {
  // Takes flattened keys, so a row can set the flags of any secret as well as a value of vpn.data
  // that is no flag.
  const auto openvpn = [](std::initializer_list<std::pair<const char*, const char*>> flags) {
    ProfileSettings profile =
        SettingsOf({{"vpn", "service-type", "org.freedesktop.NetworkManager.openvpn"}});
    for (const auto& [key, value] : flags) profile.Set("vpn", key, value);
    return profile;
  };
  const struct {
    ProfileSettings profile;
    // The copy carries the dialled password itself, so the password's own flags no longer matter.
    // Another secret still makes an agent necessary when its flags are 1 or 2, as the passphrase
    // does in two rows.
    bool withPassword;
    // The copy brings no password of its own. Flags 1 and 2 then need an agent and 0 does not;
    // neither does 6 (2 + 4), since not being required outweighs not being saved.
    bool withoutPassword;
    // True once a secret has flags 0, and missing password flags count as 0. Password flags 2 with
    // passphrase flags 0 store something, 1 with 2 do not. The 0 under data.remote would make its
    // row true if it were taken for flags.
    bool stores;
  } cases[] = {
      {openvpn({}), false, false, true},
      {openvpn({{"data.password-flags", "0"}}), false, false, true},
      {openvpn({{"data.password-flags", "1"}}), false, true, false},
      {openvpn({{"data.password-flags", "2"}}), false, true, false},
      {openvpn({{"data.password-flags", "4"}}), false, false, false},
      {openvpn({{"data.password-flags", "6"}}), false, false, false},
      // A client key's passphrase: stored, in a keyring, not saved.
      {openvpn({{"data.password-flags", "2"}, {"data.cert-pass-flags", "0"}}), false, true, true},
      {openvpn({{"data.password-flags", "0"}, {"data.cert-pass-flags", "1"}}), true, true, true},
      {openvpn({{"data.password-flags", "1"}, {"data.cert-pass-flags", "2"}}), true, true, false},
      // Only flags of secrets count, never another value of vpn.data.
      {openvpn({{"data.password-flags", "2"}, {"data.remote", "0"}}), false, true, false},
      {SettingsOf({{"pppoe", "username", "a"}, {"pppoe", "password-flags", "2"}}), false, true,
       false},
      {SettingsOf({{"pppoe", "username", "a"}, {"pppoe", "password-flags", "0"}}), false, false,
       true},
  };
  for (const auto& c : cases) {
    auto keys = CredentialKeysOf(c.profile);
    ASSERT_TRUE(keys);
    EXPECT_EQ(CopyNeedsAgent(c.profile, *keys, true), c.withPassword) << &c - cases;
    EXPECT_EQ(CopyNeedsAgent(c.profile, *keys, false), c.withoutPassword) << &c - cases;
    EXPECT_EQ(StoresSecrets(c.profile, *keys), c.stores) << &c - cases;
  }
}

// The dial's agent gives no secret itself: it passes on to the desktop's agent only a
// first request for a keyring-held password of the profile itself, and cancels anything
// else asked for this dial, which would otherwise become a dialog on the desktop.
TEST(AnswerSecretsRequest, PassesOnOnlyAKeyringsFirstAnswerForTheProfileItself) {
  using enum SavedPassword;
  using enum SecretsAnswer;
  constexpr std::uint32_t kInteractive = 0x1;
  // Of the two bits this is the one that changes an answer: for a keyring password of the profile
  // itself, kInteractive alone is passed on to the desktop, but together with this bit the request
  // is cancelled.
  constexpr std::uint32_t kRequestNew = 0x2;
  const struct {
    // The rows fill this by position, with five truth values at the front. Swapping two of those
    // members in SecretsRequest would still compile and quietly change what the rows ask, so the
    // rows have to change along with the type.
    SecretsRequest request;
    // The rows fix an order of checks. A sender other than NetworkManager is refused even when
    // stored secrets are read for a copy. Such a read is settled next, before asking whose profile
    // it is: otherwise its rows, whose second value is false, would give kNoSecrets. Where the
    // password is kept matters last.
    SecretsAnswer answer;
  } cases[] = {
      // Someone other than NetworkManager, whatever it asks.
      {{false, true, false, false, true, 0, kAgent}, kPermissionDenied},
      {{false, false, true, true, true, 0, kNetworkManager}, kPermissionDenied},
      // Another profile: the user's other agents answer it.
      {{true, false, false, false, true, kInteractive, kNone}, kNoSecrets},
      {{true, false, false, true, true, kRequestNew, kAgent}, kNoSecrets},
      // The profile itself, its password in the desktop's keyring: the desktop answers.
      {{true, true, false, false, true, 0, kAgent}, kNoSecrets},
      {{true, true, false, false, true, kInteractive, kAgent}, kNoSecrets},
      // ... but not again once the login was refused, nor another setting of it.
      {{true, true, false, false, true, kInteractive | kRequestNew, kAgent}, kUserCanceled},
      {{true, true, false, false, false, 0, kAgent}, kUserCanceled},
      // A password NetworkManager should hold but lacks, or one nobody saved.
      {{true, true, false, false, true, 0, kNetworkManager}, kUserCanceled},
      {{true, true, false, false, true, kInteractive, kNone}, kUserCanceled},
      // The copy holds all it may have: nobody is asked for more.
      {{true, true, false, true, true, 0, kAgent}, kUserCanceled},
      {{true, true, false, true, true, 0, kNetworkManager}, kUserCanceled},
      {{true, true, false, true, false, kInteractive, kNone}, kUserCanceled},
      // The profile's stored secrets read for a copy: nothing added, nobody else asked,
      // wherever its password lives.
      {{true, false, true, true, true, 0x40000004, kAgent}, kNothingToAdd},
      {{true, false, true, true, true, 0x40000004, kNone}, kNothingToAdd},
      {{false, false, true, true, true, 0x40000004, kNetworkManager}, kPermissionDenied},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerSecretsRequest(c.request), c.answer) << &c - cases;
  }
}

// A settings map built as NetworkManager sends one, read back.
class SettingsMap : public SocketPairBus {
 protected:
  void SetUp() override {
    SocketPairBus::SetUp();
    // Made after the base class has set up the bus, which the message belongs to.
    message_ = NewMessage();
  }
  void TearDown() override {
    // Given up before the base class takes down the bus it was made on. A null pointer, left if
    // SetUp did not get this far, is accepted by sd-bus.
    sd_bus_message_unref(message_);
    SocketPairBus::TearDown();
  }
  // Reads the filled message back into a map whose keys have the form setting/key, and tells
  // through read whether ReadSettings accepted it. Since this seals the message, a test has to
  // append everything first and call this once.
  std::map<std::string, std::string> Read(bool& read) {
    std::map<std::string, std::string> texts;
    EXPECT_GE(sd_bus_message_seal(message_, 1, 0), 0);
    // A sealed message can be read but no longer extended; the full rewind puts the position at
    // the start of the body.
    EXPECT_GE(sd_bus_message_rewind(message_, true), 0);
    read = ReadSettings(message_,
                        [&](std::string_view setting, std::string_view key, std::string_view text) {
                          // The views are copied into strings, so the map does not depend on how
                          // long the memory behind them lasts.
                          texts[std::string(setting) + '/' + std::string(key)] = text;
                        });
    return texts;
  }
  sd_bus_message* message_ = nullptr;
};

// Each number among the arguments counts the entries that follow at its level, and a variant's
// type stands before its value. The boolean and the string array do not appear in the result, but
// the reader has to step over them correctly, or it would miss the vpn setting behind them.
// Entries of the secrets map get the map's name in front, as in vpn/secrets.otp.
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

// A flat string map is a valid message but no settings map. Reading must report failure and hand
// over nothing, not even the id that looks usable. As read starts out true, the false has to come
// from the call.
TEST_F(SettingsMap, AnythingElseIsNotRead) {
  ASSERT_GE(sd_bus_message_append(message_, "a{ss}", 1, "id", "Office"), 0);
  bool read = true;
  EXPECT_TRUE(Read(read).empty());
  EXPECT_FALSE(read);
}

// A message's body as sd-bus prints it, every value with its type.
std::string Dump(sd_bus_message* message) {
  char* text = nullptr;
  std::size_t size = 0;
  // sd-bus prints to a FILE, so this one writes to memory; the stream allocates the buffer and
  // enlarges it as needed.
  FILE* out = open_memstream(&text, &size);
  // A position left inside the body by earlier reading would cut the print short, so it starts
  // from the beginning.
  EXPECT_GE(sd_bus_message_rewind(message, true), 0);
  EXPECT_GE(sd_bus_message_dump(message, out, SD_BUS_MESSAGE_DUMP_SUBTREE_ONLY), 0);
  // Closing flushes the stream and settles text and size, so it has to come before the string is
  // built. The buffer stays allocated and is freed separately below.
  std::fclose(out);
  std::string dump(text, size);
  std::free(text);
  return dump;
}

// A dial's copy of a profile keeps every value of the profile, whatever its type, and
// every secret NetworkManager keeps for it, but the uuid, the owner, the dialled user
// name (an empty one is never written) and the dialled password, which NetworkManager
// then keeps itself (flags 0); values the profile left out (at their defaults) are added.
TEST_F(SettingsMap, ACopyKeepsEveryValueAndSecretButTheDialsOwn) {
  using Append = std::function<int(sd_bus_message*)>;
  // Each key is a pair of map name and entry name. For openvpn the user lies in the data map and
  // the password in the secrets map of vpn; for pppoe the map name is empty, as both stand
  // directly in the setting.
  const CredentialKeys openvpnKeys{"vpn", {"data", "username"}, {"secrets", "password"}};
  const CredentialKeys pppoeKeys{"pppoe", {"", "username"}, {"", "password"}};
  // The parameters are what differs between the rows. The boolean, the string array and the nested
  // number array are types that ReadSettings skips, so a copy made just from the texts it delivers
  // would lose them and fail the comparison.
  const auto openvpn = [](const char* uuid, const char* permission, const char* user,
                          const char* flags) {
    // Captures the pointers by value; the texts are literals and outlive the call. The number
    // before each group has to equal the entries that follow, as sd-bus reads the arguments by
    // these counts while running.
    return [=](sd_bus_message* m) {
      return sd_bus_message_append(
          m, "a{sa{sv}}", 3,                                                        //
          "connection", 4, "id", "s", "Office VPN", "uuid", "s", uuid,              //
          "autoconnect", "b", 0, "permissions", "as", 1, permission,                //
          "vpn", 2, "service-type", "s", "org.freedesktop.NetworkManager.openvpn",  //
          "data", "a{ss}", 4, "username", user, "remote", "127.0.0.1",              //
          "password-flags", flags, "cert-pass-flags", "0",                          //
          "ipv4", 2, "method", "s", "manual", "addresses", "aau", 1, 2, 16777226u, 24u);
    };
  };
  // The profile's settings with a secrets map after its data.
  const auto openvpnWithSecrets = [](const char* uuid, const char* permission, const char* user,
                                     const char* flags, const char* first, const char* firstText,
                                     const char* second, const char* secondText) {
    // Here vpn has 3 entries instead of 2. The secrets stand behind the data and before ipv4, and
    // a dialled password comes after the secrets that were kept. The comparison depends on this
    // order.
    return [=](sd_bus_message* m) {
      return sd_bus_message_append(
          m, "a{sa{sv}}", 3,                                                        //
          "connection", 4, "id", "s", "Office VPN", "uuid", "s", uuid,              //
          "autoconnect", "b", 0, "permissions", "as", 1, permission,                //
          "vpn", 3, "service-type", "s", "org.freedesktop.NetworkManager.openvpn",  //
          "data", "a{ss}", 4, "username", user, "remote", "127.0.0.1",              //
          "password-flags", flags, "cert-pass-flags", "0",                          //
          "secrets", "a{ss}", 2, first, firstText, second, secondText,              //
          "ipv4", 2, "method", "s", "manual", "addresses", "aau", 1, 2, 16777226u, 24u);
    };
  };
  const struct {
    const char* name;
    Profile profile;
    // New uuid, user name, password and owner. An empty name or an absent password keeps what the
    // profile has: the first row gives no owner and stays with user:bob, the second gives no
    // password and keeps b0b, the third gives no user and stays with bob.
    ActivationCopy copy;
    Append settings;
    Append secrets;  // GetSecrets' answer; none when empty
    // The whole body the copy must have. A dialled password turns the flags to 0, from 2 in the
    // first row, and drops the stored one, so 0ld gives way to n3w in the third. The pppoe row
    // gains the permissions, password and flags that its profile lacked.
    Append expected;
  } cases[] = {
      {"another user and password beside a stored passphrase",
       {"/p/1", "Office VPN", "u-1", openvpnKeys, "bob"},
       {"u-2", "alice", plat::Wiped<std::string>(std::string("al1ce")), ""},
       openvpn("u-1", "user:bob", "bob", "2"),
       [](sd_bus_message* m) {
         return sd_bus_message_append(m, "a{sa{sv}}", 1, "vpn", 1, "secrets", "a{ss}", 1,
                                      "cert-pass", "k3y");
       },
       openvpnWithSecrets("u-2", "user:bob", "alice", "0", "cert-pass", "k3y", "password",
                          "al1ce")},
      {"another user with the stored password, made by a user",
       {"/p/1", "Office VPN", "u-1", openvpnKeys, "bob"},
       {"u-2", "alice", {}, "dora"},
       openvpn("u-1", "user:bob", "bob", "0"),
       [](sd_bus_message* m) {
         return sd_bus_message_append(m, "a{sa{sv}}", 1, "vpn", 1, "secrets", "a{ss}", 2,
                                      "password", "b0b", "cert-pass", "k3y");
       },
       openvpnWithSecrets("u-2", "user:dora", "alice", "0", "password", "b0b", "cert-pass", "k3y")},
      {"a stored password replaced by the dialled one",
       {"/p/1", "Office VPN", "u-1", openvpnKeys, "bob"},
       {"u-2", "", plat::Wiped<std::string>(std::string("n3w")), ""},
       openvpn("u-1", "user:bob", "bob", "0"),
       [](sd_bus_message* m) {
         return sd_bus_message_append(m, "a{sa{sv}}", 1, "vpn", 1, "secrets", "a{ss}", 2,
                                      "password", "0ld", "cert-pass", "k3y");
       },
       openvpnWithSecrets("u-2", "user:bob", "bob", "0", "cert-pass", "k3y", "password", "n3w")},
      {"pppoe without a user name or flags: no empty user name written",
       {"/p/2", "DSL", "u-1", pppoeKeys, ""},
       {"u-2", "", plat::Wiped<std::string>(std::string("pw")), "carol"},
       [](sd_bus_message* m) {
         return sd_bus_message_append(m, "a{sa{sv}}", 2,                                      //
                                      "connection", 2, "id", "s", "DSL", "uuid", "s", "u-1",  //
                                      "pppoe", 1, "service", "s", "isp");
       },
       {},
       [](sd_bus_message* m) {
         return sd_bus_message_append(m, "a{sa{sv}}", 2,                                      //
                                      "connection", 3, "id", "s", "DSL", "uuid", "s", "u-2",  //
                                      "permissions", "as", 1, "user:carol",                   //
                                      "pppoe", 3, "service", "s", "isp", "password", "s", "pw",
                                      "password-flags", "u", 0u);
       }},
  };
  for (const auto& c : cases) {
    sd_bus_message* profile = nullptr;
    sd_bus_message* secrets = nullptr;
    sd_bus_message* expected = nullptr;
    sd_bus_message* copy = nullptr;
    // Destination, path and member are the same for all four and play no part, as the bodies alone
    // are compared.
    for (sd_bus_message** message : {&profile, &secrets, &expected, &copy}) {
      ASSERT_GE(sd_bus_message_new_method_call(bus_, message, "a.b", "/a", "a.b", "M"), 0);
    }
    ASSERT_GE(c.settings(profile), 0) << c.name;
    if (c.secrets) {
      ASSERT_GE(c.secrets(secrets), 0) << c.name;
    }
    ASSERT_GE(c.expected(expected), 0) << c.name;
    // The two sources must be sealed and rewound before they can be read, whereas copy stays open
    // for AppendProfileCopy to write into.
    for (sd_bus_message* read : {profile, secrets}) {
      ASSERT_GE(sd_bus_message_seal(read, 1, 0), 0);
      ASSERT_GE(sd_bus_message_rewind(read, true), 0);
    }
    // A row without secrets passes a null pointer instead of its empty message, so the copy is
    // also tried with no answer to GetSecrets.
    ASSERT_GE(AppendProfileCopy(copy, profile, c.secrets ? secrets : nullptr, c.profile, c.copy), 0)
        << c.name;
    // Sealed once both bodies are complete, since they are read back for printing. The numbers 2
    // and 3 are message cookies and not part of the printed body.
    ASSERT_GE(sd_bus_message_seal(copy, 2, 0), 0);
    ASSERT_GE(sd_bus_message_seal(expected, 3, 0), 0);
    // Comparing the printed bodies covers values, types, order and nesting at once, and a failure
    // shows both in full.
    EXPECT_EQ(Dump(copy), Dump(expected)) << c.name;
    for (sd_bus_message* message : {profile, secrets, expected, copy}) {
      sd_bus_message_unref(message);
    }
  }
}

}  // namespace
}  // namespace nmras
