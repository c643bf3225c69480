/*
 * Checks WriteFileOnce, a single attempt that reports a kind of failure, and WriteFileWithRetry,
 * which repeats attempts with pauses and answers only true or false. The fixture sets up the lock
 * the attempts need and a fresh folder, and clears leftover injected faults at the end. Since the
 * answer does not tell how many attempts were made, the tests measure time: a call that took at
 * least the first pause did not succeed at once, and one that gave up must have taken the full
 * sum. Listing the folder afterwards shows whether anything torn or stray was left.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "common/mytool.h"
#include "platform/files.h"
#include "platform/posix/testing.h"
#include "platform/text.h"
#include "tests/support/failures.h"
#include "tests/support/files.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using Clock = std::chrono::steady_clock;
// Lower bounds for the time a call takes: the sum of its pauses when it gives up, and the first
// pause when a later attempt succeeds.
constexpr auto kAllPauses = std::chrono::milliseconds(1000);
constexpr auto kFirstPause = std::chrono::milliseconds(250);

using plat::FailureKind;
using test_support::KindOf;
using test_support::ReadFile;

std::u16string U16(const fs::path& path) {
  return plat::Utf8ToUtf16(path.string());
}

class WriteFileTest : public testing::Test {
 protected:
  void SetUp() override { InitializeMytool(); }
  // Faults are armed for a number of uses, and a test may end with some unused; without the reset
  // they would hit a later test.
  void TearDown() override {
    plat::InjectFileFault(plat::FileFault::kNone);
    FinalizeMytool();
  }

  // Names are relative to the test folder and include subfolders, so an empty set means that
  // nothing at all was left behind.
  std::set<std::string> NamesInDir() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      names.insert(fs::relative(entry.path(), dir_).string());
    }
    return names;
  }

  // Runs WriteFileWithRetry and measures how long it took.
  bool TimedWrite(const std::u16string& path, std::string_view text, Clock::duration& took) {
    auto start = Clock::now();
    bool written = WriteFileWithRetry(path, text);
    took = Clock::now() - start;
    return written;
  }

  // The order matters: temp_ must exist before dir_ is read from it, and dir_ before target_.
  const test_support::TempFolder temp_{"rz_write"};
  const fs::path dir_ = temp_.Path();
  const fs::path target_ = dir_ / "result.ini";
};

TEST_F(WriteFileTest, WritesExactlyTheBytesOnTheFirstAttempt) {
  // One mebibyte with a NUL inside: neither the size nor a NUL may cut the text short.
  std::string large(1 << 20, 'x');
  large[12345] = '\0';
  const std::string texts[] = {"", "IsConnected=1\r\n", "\xEF\xBB\xBF no BOM is added"s,
                               "a\0b\xFF\r"s, large};
  for (const auto& text : texts) {
    ASSERT_TRUE(WriteFileWithRetry(U16(target_), text));
    EXPECT_EQ(ReadFile(target_), text);
  }
}

TEST_F(WriteFileTest, NewFileIsReadableByItsOwnerOnly) {
  ASSERT_TRUE(WriteFileWithRetry(U16(target_), "Password=x\r\n"));
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  // 07777 keeps the permission bits with the set-id and sticky bits, and drops the file type that
  // st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(WriteFileTest, TruncatesALongerEarlierFile) {
  std::ofstream(target_) << "an earlier and much longer content\r\n";
  ASSERT_TRUE(WriteFileWithRetry(U16(target_), "x"));
  EXPECT_EQ(ReadFile(target_), "x");
}

TEST_F(WriteFileTest, LongPathsAreUsedWhole) {
  // Folders that take the path well past 230 UTF-16 units; the file name ends in a
  // surrogate pair that a cut at 230 would have split.
  fs::path folder = dir_;
  while (U16(folder).size() < 200) folder /= std::string(60, 'f');
  fs::create_directories(folder);
  std::u16string path = U16(folder) + u"/" + std::u16string(229 - U16(folder).size(), u'n');
  path += u"\U0001F600.ini";
  ASSERT_GT(path.size(), 231u);
  ASSERT_TRUE(WriteFileWithRetry(path, "whole"));
  EXPECT_EQ(ReadFile(plat::Utf16ToUtf8(path)), "whole");
  // The listing must show this one full name, so no file with a shortened name was written either.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().string());
  EXPECT_EQ(names, std::set<std::string>{plat::Utf16ToUtf8(path)});
}

TEST_F(WriteFileTest, ReadOnlyFileIsWrittenByTheSecondAttempt) {
  std::ofstream(target_) << "old";
  ASSERT_TRUE(plat::SetFileAttributes(U16(target_), plat::kAttrReadOnly));
  Clock::duration took;
  ASSERT_TRUE(TimedWrite(U16(target_), "new", took));
  EXPECT_GE(took, kFirstPause);  // attempt 1 was refused
  EXPECT_EQ(ReadFile(target_), "new");
  // The mark that made the first attempt fail is cleared, not put back after the write.
  EXPECT_EQ(plat::GetFileAttributes(U16(target_)), plat::kAttrNormal);
}

TEST_F(WriteFileTest, HiddenOrSystemFileIsWrittenByTheSecondAttempt) {
  for (std::uint32_t attribute :
       {std::uint32_t{plat::kAttrHidden}, std::uint32_t{plat::kAttrSystem},
        plat::kAttrReadOnly | plat::kAttrHidden | plat::kAttrSystem}) {
    std::ofstream(target_) << "old";
    if (!plat::SetFileAttributes(U16(target_), attribute)) {
      GTEST_SKIP() << "no user extended attributes here";
    }
    ASSERT_TRUE(WriteFileWithRetry(U16(target_), "new"));
    EXPECT_EQ(ReadFile(target_), "new");
    EXPECT_EQ(plat::GetFileAttributes(U16(target_)), plat::kAttrNormal);
  }
}

TEST_F(WriteFileTest, FileReleasedAfterAMomentIsWrittenByALaterAttempt) {
  std::ofstream(target_) << "old";
  auto holder = plat::ExclusiveFile::CreateAlways(U16(target_));
  ASSERT_TRUE(holder.has_value());
  std::thread releaser([&] {
    // 300 ms lies past the first pause of 250 ms, so the second attempt may still be refused, yet
    // well before the 1000 ms of pauses after which the call gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(holder->Close());
  });
  Clock::duration took;
  bool written = TimedWrite(U16(target_), "after release", took);
  releaser.join();
  EXPECT_TRUE(written);
  EXPECT_GE(took, kFirstPause);
  EXPECT_EQ(ReadFile(target_), "after release");
}

TEST_F(WriteFileTest, FileHeldThroughoutGivesFalseAfterAllPauses) {
  std::ofstream(target_) << "holder's";
  auto holder = plat::ExclusiveFile::CreateAlways(U16(target_));
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(KindOf(WriteFileOnce(U16(target_), "never")), FailureKind::kInUse);
  Clock::duration took;
  EXPECT_FALSE(TimedWrite(U16(target_), "never", took));
  EXPECT_GE(took, kAllPauses);
  // The old text is still there, so neither opening the holder nor the refused attempts emptied
  // the file.
  EXPECT_EQ(ReadFile(target_), "holder's");
}

TEST_F(WriteFileTest, PathsThatCannotBeWrittenGiveFalseAndCreateNothing) {
  struct Case {
    const char* what;
    std::u16string path;
    FailureKind kind;  // of one attempt
  };
  // The explicit length 7 keeps the characters after the NUL, where the string would otherwise
  // end.
  const Case cases[] = {
      {"empty", u"", FailureKind::kNotFound},
      {"missing folder", U16(dir_ / "missing" / "result.ini"), FailureKind::kNotFound},
      {"a folder", U16(dir_), FailureKind::kAccessDenied},
      {"NUL", U16(dir_) + std::u16string(u"/r\0.ini", 7), FailureKind::kBadName},
      {"lone surrogate", U16(dir_) + std::u16string(u"/r\xDC00.ini", 7), FailureKind::kBadName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOf(WriteFileOnce(c.path, "text")), c.kind) << c.what;
    Clock::duration took;
    EXPECT_FALSE(TimedWrite(c.path, "text", took)) << c.what;
    // Even an empty path or a bad name goes through all the pauses: the retry does not give up
    // early on any of these kinds.
    EXPECT_GE(took, kAllPauses) << c.what;
  }
  EXPECT_EQ(NamesInDir(), std::set<std::string>{});
}

struct FaultCase {
  plat::FileFault fault;
  const char* what;
};

using test_support::PrintTo;

class WriteFileFaultTest : public WriteFileTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(WriteFileFaultTest, FaultOnTheFirstAttemptIsMadeGoodByTheSecond) {
  std::ofstream(target_) << "old content";
  plat::InjectFileFault(GetParam().fault, 1);
  Clock::duration took;
  ASSERT_TRUE(TimedWrite(U16(target_), "complete text", took));
  EXPECT_GE(took, kFirstPause);
  EXPECT_EQ(ReadFile(target_), "complete text");
}

TEST_P(WriteFileFaultTest, FaultOnEveryAttemptGivesFalse) {
  // Four faults are enough for each attempt of one call. A fifth attempt would meet none and
  // succeed, so the false answer also shows that there is no fifth.
  plat::InjectFileFault(GetParam().fault, 4);
  Clock::duration took;
  EXPECT_FALSE(TimedWrite(U16(target_), "complete text", took));
  EXPECT_GE(took, kAllPauses);
  EXPECT_EQ(NamesInDir(), std::set<std::string>{});  // nothing torn, nothing stray
  // The seam is used up: the next call writes at once.
  EXPECT_TRUE(WriteFileWithRetry(U16(target_), "complete text"));
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFileFaultTest,
                         testing::Values(FaultCase{plat::FileFault::kCreateFails, "create"},
                                         FaultCase{plat::FileFault::kWriteFails, "write"},
                                         FaultCase{plat::FileFault::kWriteShort, "short"},
                                         FaultCase{plat::FileFault::kCloseFails, "close"}),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           // The text becomes part of the test's name, where only letters, digits
                           // and underscores are allowed.
                           return info.param.what;
                         });

TEST_F(WriteFileTest, ShortWriteIsNeverSuccessAndLeavesNoFile) {
  plat::InjectFileFault(plat::FileFault::kWriteShort, 1);
  // The write call itself succeeded: no failure of the system to report.
  const plat::Status attempt = WriteFileOnce(U16(target_), "abcd");
  EXPECT_EQ(KindOf(attempt), FailureKind::kOther);
  if (!attempt) {
    EXPECT_EQ(attempt.error().systemCode, 0);
  }
  EXPECT_EQ(NamesInDir(), std::set<std::string>{});
}

TEST_F(WriteFileTest, AFailedAttemptLeavesNoOldAnswerEither) {
  // As CREATE_ALWAYS would have emptied it, an old result does not outlive a failed
  // attempt: a host never takes it for this run's answer.
  const std::pair<plat::FileFault, FailureKind> cases[] = {
      {plat::FileFault::kWriteFails, FailureKind::kInjected},
      {plat::FileFault::kWriteShort, FailureKind::kOther},
      {plat::FileFault::kCloseFails, FailureKind::kInjected},
  };
  for (const auto& [fault, kind] : cases) {
    // Written anew in each turn, because the failed attempt before it removed the file.
    std::ofstream(target_) << "IsConnected=1\r\n";
    plat::InjectFileFault(fault, 1);
    EXPECT_EQ(KindOf(WriteFileOnce(U16(target_), "IsConnected=0\r\n")), kind);
    EXPECT_EQ(NamesInDir(), std::set<std::string>{});
  }
}

// POSIX: /proc refusing to name the file without a name, on every attempt, costs no
// attempt: the first one writes a named file beside the path instead, at once.
TEST_F(WriteFileTest, ARefusedNamingIsMadeGoodWithinTheFirstAttempt) {
  for (bool oldFile : {false, true}) {
    SCOPED_TRACE(oldFile ? "over an old result" : "no old result");
    if (oldFile) std::ofstream(target_) << "IsConnected=1\r\n";
    plat::InjectFileFault(plat::FileFault::kNameFails, 4);
    EXPECT_TRUE(WriteFileOnce(U16(target_), "IsConnected=0\r\n"));
    // Armed again with four, since the call above may have used some up; with a fault ready for
    // each possible attempt, a success cannot come from a retry that met none.
    plat::InjectFileFault(plat::FileFault::kNameFails, 4);
    Clock::duration took;
    EXPECT_TRUE(TimedWrite(U16(target_), "IsConnected=0\r\n", took));
    EXPECT_LT(took, kFirstPause);  // no second attempt
    EXPECT_EQ(ReadFile(target_), "IsConnected=0\r\n");
    // The named file written beside the path must be gone as well, leaving the result alone.
    EXPECT_EQ(NamesInDir(), std::set<std::string>{target_.filename().string()});
    fs::remove(target_);
  }
}

TEST_F(WriteFileTest, AFolderNamedAsTheResultKeepsItsAttributes) {
  const fs::path folder = dir_ / "folder";
  fs::create_directory(folder);
  ASSERT_TRUE(plat::SetFileAttributes(U16(folder), plat::kAttrReadOnly));
  EXPECT_FALSE(WriteFileWithRetry(U16(folder), "text"));
  // The retry takes marks off a file that refuses a write; a folder's marks must not go the same
  // way.
  EXPECT_EQ(plat::GetFileAttributes(U16(folder)), plat::kAttrDirectory | plat::kAttrReadOnly);
  ASSERT_TRUE(plat::SetFileAttributes(U16(folder), 0));
  EXPECT_EQ(NamesInDir(), std::set<std::string>{"folder"});
}

TEST_F(WriteFileTest, AttemptsNeedTheUnitsLock) {
  FinalizeMytool();
  EXPECT_EQ(FileWriteLock, nullptr);
  EXPECT_EQ(KindOf(WriteFileOnce(U16(target_), "x")), FailureKind::kOther);
  EXPECT_FALSE(fs::exists(target_));
  InitializeMytool();
  EXPECT_NE(FileWriteLock, nullptr);
  EXPECT_TRUE(WriteFileOnce(U16(target_), "x"));
}

TEST_F(WriteFileTest, WritersOnSeveralThreadsAllSucceed) {
  constexpr int kWriters = 4;
  bool results[kWriters] = {};
  {
    // jthread joins in its destructor, so the end of this block waits for all four writers before
    // results is read. Each writer has its own slot and needs no lock for it.
    std::jthread writers[kWriters];
    for (int i = 0; i < kWriters; ++i) {
      writers[i] = std::jthread(
          [&, i] { results[i] = WriteFileWithRetry(U16(target_), std::string(1000, 'a' + i)); });
    }
  }
  for (bool result : results) EXPECT_TRUE(result);
  std::string content = ReadFile(target_);
  ASSERT_EQ(content.size(), 1000u);
  // Which writer came last is open, but the file must hold one letter throughout: a mix of a to d
  // would mean that two writes overlapped.
  EXPECT_EQ(content, std::string(1000, content[0]));
}

}  // namespace
