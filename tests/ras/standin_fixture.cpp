#include "tests/ras/standin_fixture.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/module.h"
#include "platform/posix/testing.h"
#include "ras/dialup.h"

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

std::filesystem::path FreshFolder() {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto folder = base / ("rz_ras_" + std::to_string(random()));
    if (std::filesystem::create_directory(folder)) return folder;
  }
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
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
  folder_ = FreshFolder();
  plat::SetModuleSearchFolderForTests(folder_.u16string());
  setenv("RASAPI32_DIR", folder_.c_str(), 1);
  DialWaiting = false;
  DialFailed = false;
}

void StandinFixture::TearDown() {
  UnloadRasApi();
  plat::SetModuleSearchFolderForTests(u"");
  unsetenv("RASAPI32_DIR");
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void StandinFixture::Install(StandinBuild build) {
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
  WriteFile(PhoneBookPath(), utf8Text);
}

void StandinFixture::WriteConnections(std::string_view text) {
  WriteFile(ConnectionsPath(), text);
}

std::string StandinFixture::ReadConnections() const {
  std::ifstream file(ConnectionsPath(), std::ios::binary);
  if (!file) return "<missing>";
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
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
    for (char c : "Entry " + std::to_string(i)) names += static_cast<char16_t>(c);
  }
  return names;
}

}  // namespace rastest
