// The dial-up unit wipes every record that held a password before giving its memory
// back. The test is linked with --wrap=explicit_bzero, so each wipe is seen here (with
// the bytes it overwrites) before it happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "ras/dialup.h"
#include "ras/rasapi.h"
#include "tests/ras/standin_fixture.h"

extern "C" void __real_explicit_bzero(void* data, std::size_t size);

namespace {

// The bytes of each wipe, taken just before it.
std::vector<std::string> WipedRegions;

constexpr char kPassword[] = "Wipe-Me 93!q";
constexpr char16_t kWidePassword[] = u"Wipe-Me 93!q";
constexpr char kPhoneBook[] =
    "[Office]\n"
    "UserName=alice\n"
    "Password=Wipe-Me 93!q\n"
    "StepMs=1\n";
constexpr auto kDialLimit = std::chrono::seconds(10);

}  // namespace

extern "C" void __wrap_explicit_bzero(void* data, std::size_t size) {
  WipedRegions.emplace_back(static_cast<const char*>(data), size);
  __real_explicit_bzero(data, size);
}

namespace {

using rastest::StandinBuild;

class WipedRecordsTest : public rastest::StandinFixture {
 protected:
  void SetUp() override {
    StandinFixture::SetUp();
    WritePhoneBook(kPhoneBook);
    Install(StandinBuild::kFull);
    WipedRegions.clear();
  }

  // Whether a dial-parameters record holding the password was wiped.
  static bool PasswordRecordWiped() {
    return std::any_of(WipedRegions.begin(), WipedRegions.end(), [](const std::string& region) {
      return region.size() == sizeof(RASDIALPARAMSA) && region.find(kPassword) != std::string::npos;
    });
  }
  // Whether the password's bytes in the ANSI code page, made for its record field, were
  // wiped on their own (a string's storage, smaller than the record).
  static bool ConvertedPasswordWiped() {
    return std::any_of(WipedRegions.begin(), WipedRegions.end(), [](const std::string& region) {
      return region.size() < sizeof(RASDIALPARAMSA) && region.starts_with(kPassword);
    });
  }
};

TEST_F(WipedRecordsTest, LookingUpTheSavedPasswordWipesItsRecord) {
  std::u16string userName;
  std::u16string password;
  GetEntryCredentials(u"Office", userName, password);
  ASSERT_EQ(password, u"Wipe-Me 93!q");  // the record really held it
  EXPECT_TRUE(PasswordRecordWiped());
}

TEST_F(WipedRecordsTest, DiallingWipesTheRecordAndTheConvertedPassword) {
  ASSERT_TRUE(DialEntry(u"Office", u"alice", kWidePassword));
  const auto deadline = std::chrono::steady_clock::now() + kDialLimit;
  while (DialWaiting && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(PasswordRecordWiped());
  EXPECT_TRUE(ConvertedPasswordWiped());
  HangUpAll();
}

}  // namespace
