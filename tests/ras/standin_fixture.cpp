#include "tests/ras/standin_fixture.h"

#include <cstdlib>

#include "platform/module.h"
#include "platform/posix/module_posix.h"
#include "platform/posix/testing.h"
#include "ras/dialup.h"
#include "tests/support/files.h"

namespace rastest {
namespace {

std::filesystem::path BuildPath(StandinBuild build) {
  switch (build) {
    case StandinBuild::kFull:
      return RZ_STANDIN_FULL;
    case StandinBuild::kWithoutUnused:
      return RZ_STANDIN_WITHOUT_UNUSED;
    case StandinBuild::kWithoutEnumEntries:
      return RZ_STANDIN_WITHOUT_ENUM_ENTRIES;
    case StandinBuild::kNone:
      break;
  }
  return {};
}

}  // namespace

std::string BuildName(StandinBuild build) {
  switch (build) {
    case StandinBuild::kFull:
      return "Full";
    case StandinBuild::kWithoutUnused:
      return "WithoutUnused";
    case StandinBuild::kWithoutEnumEntries:
      return "WithoutEnumEntries";
    case StandinBuild::kNone:
      break;
  }
  return "None";
}

void StandinFixture::SetUp() {
  plat::SetModuleSearchFolderForTests(folder_.u16string());
  setenv("RASAPI32_DIR", folder_.c_str(), 1);
  // These flags outlive a test, so both are cleared before the next one.
  DialWaiting = false;
  DialFailed = false;
}

void StandinFixture::TearDown() {
  UnloadRasApi();
  plat::SetModuleSearchFolderForTests(u"");
  unsetenv("RASAPI32_DIR");
}

void StandinFixture::Install(StandinBuild build) {
  // With kNone nothing is copied, yet the binding below still runs, against a folder without the
  // library. copy_file throws when the target exists, so a second build needs RemoveLibraryFile
  // first.
  if (build != StandinBuild::kNone) {
    std::filesystem::copy_file(BuildPath(build),
                               folder_ / plat::PosixModuleFileName(u"RASAPI32.DLL"));
  }
  LoadRasApi();
}

void StandinFixture::RemoveLibraryFile() {
  std::filesystem::remove(folder_ / plat::PosixModuleFileName(u"RASAPI32.DLL"));
}

void StandinFixture::WritePhoneBook(std::string_view utf8Text) {
  test_support::WriteFile(PhoneBookPath(), utf8Text);
}

void StandinFixture::WriteConnections(std::string_view text) {
  test_support::WriteFile(ConnectionsPath(), text);
}

std::string StandinFixture::ReadConnections() const {
  if (!std::filesystem::exists(ConnectionsPath())) return "<missing>";
  return test_support::ReadFile(ConnectionsPath());
}

std::string NumberedPhoneBook(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "[Entry " + std::to_string(i) + "]\n";
  return text;
}

std::u16string NumberedNames(int count) {
  std::u16string names;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) names += u'\t';
    // Widening char by char is right because the names are plain ASCII.
    for (char c : "Entry " + std::to_string(i)) names += static_cast<char16_t>(c);
  }
  return names;
}

}  // namespace rastest
