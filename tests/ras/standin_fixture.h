// A fresh folder per test holding the chosen build of the stand-in Remote Access library
// under the name the program loads, its phone book and its connection list. The module
// search and RASAPI32_DIR point there for the length of the test, and the ANSI code page
// of the test and of the library is Windows-1252.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "tests/support/code_page.h"
#include "tests/support/temp_folder.h"

namespace rastest {

enum class StandinBuild { kFull, kWithoutUnused, kWithoutEnumEntries, kNone };

std::string BuildName(StandinBuild build);
inline void PrintTo(StandinBuild build, std::ostream* os) {
  *os << BuildName(build);
}

class StandinFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Copies the build into the folder (a fresh copy, so no earlier load is reused) and
  // binds it with LoadRasApi.
  void Install(StandinBuild build);
  // Removes the installed library file (a loaded copy stays mapped).
  void RemoveLibraryFile();

  void WritePhoneBook(std::string_view utf8Text);
  void WriteConnections(std::string_view text);
  // The connection list as it lies on disk; "<missing>" when there is none.
  std::string ReadConnections() const;

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path ConnectionsPath() const { return folder_ / "rasconn.txt"; }
  std::filesystem::path PhoneBookPath() const { return folder_ / "rasphone.pbk"; }

 private:
  const test_support::PinnedLocale windows1252_{plat::kCodePageWindows1252};
  const test_support::TempFolder temp_{"rz_ras"};
  const std::filesystem::path folder_ = temp_.Path();
};

// A phone book of count entries "Entry 1" ... "Entry count"; names joined by tabs.
std::string NumberedPhoneBook(int count);
std::u16string NumberedNames(int count);

}  // namespace rastest
