// File-system bytes that are not UTF-8 survive the program's UTF-16 text unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/posix/posix_util.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using plat::posix::FromNativeBytes;
using plat::posix::NativePath;
using namespace std::string_literals;

std::string Byte(int value) {
  return std::string(1, static_cast<char>(value));
}

TEST(NativeBytes, EveryByteThatIsNotUtf8BecomesItsEscapeAndComesBack) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    // Appended rather than added to a literal, which GCC 12 warns about at -O3.
    const std::string name = std::string("r").append(Byte(byte)).append("sult.ini");
    const std::u16string text = FromNativeBytes(name);
    EXPECT_EQ(
        text,
        std::u16string(u"r").append(1, static_cast<char16_t>(0xDC00 + byte)).append(u"sult.ini"));
    EXPECT_EQ(NativePath(text), name);
    // A character the ANSI code page cannot hold, never the byte itself.
    EXPECT_EQ(plat::UnicodeToAnsi(text), "r?sult.ini");
  }
}

TEST(NativeBytes, EveryPairOfHighBytesRoundTrips) {
  // Valid pairs decode to characters, the rest to escapes; either way the bytes return.
  for (int first = 0x80; first <= 0xFF; ++first) {
    for (int second = 0x80; second <= 0xFF; ++second) {
      const std::string bytes = Byte(first) + Byte(second) + "\xE2\x82";
      ASSERT_EQ(NativePath(FromNativeBytes(bytes)), bytes) << first << " " << second;
    }
  }
}

TEST(NativeBytes, Utf8DecodesAsItselfAndInvalidSequencesByteByByte) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"", u""},
      {"plain/r.ini", u"plain/r.ini"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
      {"\xE2\x82z", u"\xDCE2\xDC82z"},          // truncated sequence
      {"\xC0\x80", u"\xDCC0\xDC80"},            // overlong NUL
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},  // an encoded surrogate
      {"prog\xEF\xBF\xBD", u"prog\uFFFD"},      // a real U+FFFD is a character
      {"prog\xFF", u"prog\xDCFF"},              // and differs from the escape
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromNativeBytes(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(NativePath(c.text), c.bytes) << c.bytes;
  }
}

TEST(NativeBytes, PathsThatNameNoFileAreRefused) {
  const std::u16string refused[] = {
      std::u16string(u"a\0b", 3),  // a NUL would cut the name
      u"a\xD800",                  // lone high surrogate
      u"a\xDC7F",                  // a low surrogate that escapes no byte
      u"\xDC80\xD800",
  };
  for (const auto& path : refused) EXPECT_FALSE(NativePath(path).has_value());
  EXPECT_EQ(NativePath(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(NativeBytes, CommandLineKeepsItsBytes) {
  plat::SetProcessCommandLine("\"/opt/prog\xFF/raviriz32\" /INIFILE \"r\xE9sult.ini\"");
  EXPECT_EQ(plat::ProcessCommandLine(),
            u"\"/opt/prog\xDCFF/raviriz32\" /INIFILE \"r\xDCE9sult.ini\"");
}

TEST(NativeBytes, FilesNamedWithEscapesAreTheFilesWithThoseBytes) {
  const test_support::TempFolder temp("rz_native");
  const std::string folder = temp.Path().string();
  // A look-alike holding the replacement character must never be taken for it.
  test_support::WriteFile(folder + "/r\xEF\xBF\xBDsult.ini", "look-alike");
  const std::u16string path = FromNativeBytes(folder + "/r\xE9sult.ini");

  EXPECT_FALSE(plat::FileExists(path));
  {
    auto file = plat::ExclusiveFile::CreateAlways(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->Write("mine"), 4u);
    EXPECT_TRUE(file->Close());
  }
  EXPECT_TRUE(plat::FileExists(path));
  EXPECT_EQ(test_support::ReadFile(folder + "/r\xE9sult.ini"), "mine");

  plat::DirectorySearch search(FromNativeBytes(folder + "/r*sult.ini"));
  std::set<std::u16string> names;
  while (auto entry = search.Next()) names.insert(entry->name);
  EXPECT_EQ(names, (std::set<std::u16string>{u"r\xDCE9sult.ini", u"r\uFFFDsult.ini"}));
}

}  // namespace
