/*
 * Checks two path helpers: the one that appends a missing delimiter, and the one that tells
 * whether a path or a mask names an existing file. The first runs on strings alone. The second
 * runs against a small tree that the fixture builds on disk before each test, and its rows give
 * paths relative to that tree. Folders with file-like names and a folder with mask characters in
 * its name are there to catch a match on the wrong kind of entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/mytool.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(AddTrailingBackslash, AppendsOneDelimiterOfThePlatform) {
  const std::u16string d(1, plat::PathDelimiter());
  struct Case {
    std::u16string path;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"", d},
      {d, d},
      {u"dir", u"dir" + d},
      {u"dir" + d, u"dir" + d},
      {u"a" + d + d, u"a" + d + d},  // only a missing delimiter is added
  };
  for (const auto& c : cases) EXPECT_EQ(AddTrailingBackslash(c.path), c.expected);
}

class FileOrMaskExistsTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "only_folders" / "sub.exe");
    fs::create_directories(dir_ / "files");
    std::ofstream(dir_ / "files" / "krvmain.exe") << "x";
    fs::create_directories(dir_ / "any*thing?");
    std::ofstream(dir_ / "any*thing?" / "krvmain.exe") << "x";
  }

  std::u16string Path(const fs::path& relative) {
    return plat::Utf8ToUtf16((dir_ / relative).string());
  }

  // Declared before dir_, whose initializer reads it: members are initialized in declaration
  // order.
  const test_support::TempFolder temp_{"rz_mask"};
  const fs::path dir_ = temp_.Path();
};

TEST_F(FileOrMaskExistsTest, AnswersForPathsAndMasks) {
  struct Case {
    const char* relative;
    bool expected;
  };
  const Case cases[] = {
      {"files/krvmain.exe", true},
      {"files/KRVMAIN.EXE", false},  // POSIX names are case-sensitive
      {"files/*.exe", true},
      {"files/krv*", true},
      {"files/*.dll", false},
      {"files", false},           // a folder is not a file
      {"only_folders/*", false},  // a mask matching only folders, "." and ".."
      {"only_folders/*.exe", false},
      {"missing/*", false},
      {"files/krvmain.ex?", false},  // without '*' the path is one file's name
      // only the last component is a mask: a folder's name may hold '*' and '?'
      {"any*thing?/krvmain.exe", true},
      {"any*thing?/*.dll", false},
      {"files*/krvmain.exe", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileOrMaskExists(Path(c.relative)), c.expected) << c.relative;
  // Path() would join an empty string to the test folder, so the empty path is passed directly.
  EXPECT_FALSE(FileOrMaskExists(u""));
}

TEST_F(FileOrMaskExistsTest, HiddenAndSystemFilesCount) {
  std::u16string file = Path("files/krvmain.exe");
  if (!plat::SetFileAttributes(file, plat::kAttrHidden | plat::kAttrSystem)) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  EXPECT_TRUE(FileOrMaskExists(Path("files/*.exe")));
  EXPECT_TRUE(FileOrMaskExists(file));
}

}  // namespace
