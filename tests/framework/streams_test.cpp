/*
 * Checks byte streams in memory and on disk, and the text encodings that turn their bytes into
 * UTF-16 and back. The memory test follows one stream through a chain of writes and seeks, so each
 * expectation depends on the position left by the step before. The file test relies on scopes to
 * close its streams, because an open one decides whether the next open succeeds.
 */
#include "framework/streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/exceptions.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/code_page.h"
#include "tests/support/failures.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

TEST(MemoryStream, ReadsWritesAndSeeks) {
  framework::TMemoryStream stream;
  stream.WriteBuffer("hello");
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Seek(-2, framework::TSeekOrigin::soCurrent), 3);
  // Written at position 3, so it replaces "lo" instead of being inserted.
  stream.WriteBuffer("P!");
  EXPECT_EQ(stream.Bytes(), "helP!");
  EXPECT_EQ(stream.Seek(-10, framework::TSeekOrigin::soEnd), 0);  // not before the start
  stream.SetPosition(7);                                          // beyond the end
  // The gap between the old end at 5 and position 7 is filled with two zero bytes, which makes the
  // size 8.
  stream.WriteBuffer("x");
  EXPECT_EQ(stream.Bytes(), "helP!\0\0x"s);
  EXPECT_EQ(stream.Size(), 8);
  stream.SetPosition(6);
  char buffer[4];
  // Two of the four requested bytes remain, and Read reports the short count; ReadBuffer treats
  // the same shortage as an error.
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 2u);
  EXPECT_THROW(stream.ReadBuffer(buffer, 1), framework::EReadError);
}

TEST(Encoding, ConvertsBothWays) {
  // Without the pinned code page the Ansi() results would depend on the machine.
  const test_support::PinnedAnsiCodePage windows1252(plat::kCodePageWindows1252);
  const std::u16string text = u"a\u00E4\u20AC\U0001F600";
  for (const plat::TEncoding* encoding : {&plat::TEncoding::UTF8(), &plat::TEncoding::Unicode()}) {
    EXPECT_EQ(encoding->GetString(encoding->GetBytes(text)), text);
  }
  // The emoji has no place in the code page, and its two UTF-16 units together become a single
  // "?".
  EXPECT_EQ(plat::TEncoding::Ansi().GetBytes(text), "a\xE4\x80?");
  EXPECT_EQ(plat::TEncoding::Ansi().Preamble(), "");
  EXPECT_EQ(plat::TEncoding::Unicode().GetString("a\0b"s), u"a\uFFFD");  // odd last byte
}

TEST(FileStream, ReadersShareButWritersAreShutOut) {
  const test_support::TempFolder temp("rz_stream");
  const fs::path path = temp.Path() / "shared.txt";
  std::ofstream(path) << "content";
  std::u16string name = plat::Utf8ToUtf16(path.string());
  {
    framework::TFileStream first(name, framework::TFileMode::fmOpenReadShareDenyWrite);
    framework::TFileStream second(name, framework::TFileMode::fmOpenReadShareDenyWrite);
    EXPECT_EQ(second.ReadToEnd(), "content");
    EXPECT_EQ(test_support::KindOf(plat::ExclusiveFile::CreateAlways(name)),
              plat::FailureKind::kInUse);
    EXPECT_EQ(test_support::RaisedKind<framework::EFCreateError>(
                  [&] { framework::TFileStream(name, framework::TFileMode::fmCreate); }),
              plat::FailureKind::kInUse);
  }
  {
    // Succeeds now that both readers are closed, and discards the old content.
    framework::TFileStream created(name, framework::TFileMode::fmCreate);
    created.WriteBuffer("new");
    EXPECT_EQ(created.Position(), 3);
    created.Close();
  }
  EXPECT_EQ(
      framework::TFileStream(name, framework::TFileMode::fmOpenReadShareDenyWrite).ReadToEnd(),
      "new");
}

}  // namespace
