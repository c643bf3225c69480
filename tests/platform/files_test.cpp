/*
 * Exercises exclusive creation of files, their attributes, reading with writers kept out, and
 * wildcard searches of a folder, all against a real file system. Most tests put something at a
 * path in a temporary folder, run a create, write and close against it, and then look at three
 * things: the kind of failure, the content at the path, and the names left in the folder. New
 * content reaches its path at Close, so a file dropped earlier counts as given up. Failures are
 * provoked by locks held on other descriptors, by a file size limit, or by faults armed in the
 * platform layer, which are shared state and have to be disarmed between tests.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/testing.h"
#include "platform/text.h"
#include "tests/support/failures.h"
#include "tests/support/files.h"
#include "tests/support/plants.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using plat::ExclusiveFile;
using plat::FailureKind;
using plat::FileFault;
using test_support::KindOf;

// The file layer takes UTF-16 paths while fs::path holds bytes here. Paths with a NUL or a lone
// surrogate are made by appending UTF-16 units to the result.
std::u16string U16(const fs::path& path) {
  return plat::Utf8ToUtf16(path.string());
}

using test_support::NamesIn;
using test_support::ReadFile;
using test_support::WriteFile;

// A holder with an open-file-description lock on its own descriptor, as another program
// holding the file open would have.
class LockHolder {
 public:
  // A read lock needs a descriptor open for reading and a write lock one open for writing, hence
  // the two modes. The zeroed start and length make the lock cover the whole file, however long it
  // grows.
  LockHolder(const fs::path& path, short lockType)
      : fd_(::open(path.c_str(), lockType == F_RDLCK ? O_RDONLY : O_RDWR)) {
    struct flock lock {};
    lock.l_type = lockType;
    lock.l_whence = SEEK_SET;
    // An open-file-description lock conflicts with locks on other descriptions even inside one
    // process, which an ordinary process-wide lock would not, so one test program can play both
    // sides. F_OFD_SETLK does not wait: a conflict fails at once. It also requires l_pid to be 0,
    // which the initializer gives.
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~LockHolder() {
    // Closing the one descriptor of this open file also releases its lock.
    if (fd_ >= 0) ::close(fd_);
  }
  // False both when the file could not be opened and when the lock was refused. Assert it before
  // expecting kInUse, or a failed setup looks like a failure of the code under test.
  bool Locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

class FilesTest : public testing::Test {
 protected:
  // An armed fault belongs to no file object, so one left over from a test that an assertion ended
  // early would hit the first matching operation of a later test.
  void TearDown() override { plat::InjectFileFault(FileFault::kNone); }

  // Support depends on the file system under the temporary folder, so a real file there is tried.
  // It is removed again because many tests compare the complete list of names in the folder.
  bool UserXattrsSupported() {
    fs::path probe = dir_ / "xattr_probe";
    WriteFile(probe, "");
    bool supported = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return supported;
  }

  // Writes the bytes through an exclusive create; true when every step succeeded.
  static bool WriteExclusive(const fs::path& path, std::string_view bytes) {
    auto file = ExclusiveFile::CreateAlways(U16(path));
    if (!file) return false;
    auto written = file->Write(bytes);
    // A failed write and a short one both compare unequal to the size, and then Close is not
    // reached: the file is dropped and thereby given up.
    return written == bytes.size() && file->Close();
  }

  // Declared before dir_, which is initialized from it: members are initialized in the order of
  // declaration.
  const test_support::TempFolder temp_{"rz_files"};
  const fs::path dir_ = temp_.Path();
};

TEST_F(FilesTest, CreatesANewFileWithOwnerOnlyPermissions) {
  fs::path path = dir_ / "new.ini";
  mode_t previous = ::umask(0);  // the mode must not depend on the umask
  bool written = WriteExclusive(path, "a=1\r\n");
  ::umask(previous);
  // The first assertion stands after the umask is put back: a failed ASSERT returns from the test
  // at once and would leave the process-wide umask at 0.
  ASSERT_TRUE(written);
  EXPECT_EQ(ReadFile(path), "a=1\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask 07777 also covers the set-user-ID, set-group-ID and sticky bits, so none of them may
  // be set either.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(FilesTest, TruncatesAnExistingFile) {
  fs::path path = dir_ / "old.ini";
  WriteFile(path, "a much longer earlier content");
  // The new content is shorter than the old, so a file overwritten in place without truncation
  // would show the tail of the old text.
  ASSERT_TRUE(WriteExclusive(path, "new"));
  EXPECT_EQ(ReadFile(path), "new");
}

TEST_F(FilesTest, FailsWithoutTruncatingWhileAnotherDescriptorHoldsALock) {
  fs::path path = dir_ / "held.ini";
  WriteFile(path, "held content");
  // Even a reader's shared lock has to stop the create, not just a writer's exclusive one.
  for (short lockType : {F_RDLCK, F_WRLCK}) {
    {
      LockHolder holder(path, lockType);
      ASSERT_TRUE(holder.Locked());
      EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(U16(path))), FailureKind::kInUse);
      // These locks are advisory: a plain read goes through while the lock is held, so the content
      // can be checked here.
      EXPECT_EQ(ReadFile(path), "held content");
    }
    // Released: the next create succeeds; the old content stands until the new file is
    // complete, and is then replaced whole.
    auto file = ExclusiveFile::CreateAlways(U16(path));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(ReadFile(path), "held content");
    // Our own open file holds the lock too, so a second exclusive create fails.
    EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(U16(path))), FailureKind::kInUse);
    // Nothing was written, so closing puts an empty file in place of the old one.
    ASSERT_TRUE(file->Close());
    EXPECT_EQ(ReadFile(path), "");
    // Put back for the round with the other lock type, which expects this content again.
    WriteFile(path, "held content");
  }
}

TEST_F(FilesTest, ReadOnlyFileRefusesCreationUntilTheAttributeIsCleared) {
  fs::path path = dir_ / "ro.ini";
  WriteFile(path, "keep");
  ASSERT_TRUE(plat::SetFileAttributes(U16(path), plat::kAttrReadOnly));
  EXPECT_EQ(plat::GetFileAttributes(U16(path)), plat::kAttrReadOnly);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Read-only shows in the permission bits: no write bit is left for owner, group or others.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Refused even as root.
  EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(U16(path))), FailureKind::kAccessDenied);
  EXPECT_EQ(ReadFile(path), "keep");

  // 0 clears the attributes just as kAttrNormal does; a file without any reads back as
  // kAttrNormal, not as 0.
  ASSERT_TRUE(plat::SetFileAttributes(U16(path), 0));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(plat::GetFileAttributes(U16(path)), plat::kAttrNormal);
  EXPECT_TRUE(WriteExclusive(path, "x"));
}

TEST_F(FilesTest, HiddenOrSystemFileRefusesCreationUntilTheAttributeIsCleared) {
  if (!UserXattrsSupported()) GTEST_SKIP() << "no user extended attributes here";
  fs::path path = dir_ / "attr.ini";
  // The last value combines all three attributes, which must read back as the same mask: read-only
  // has its place in the permission bits, while hidden and system need extended attributes.
  for (std::uint32_t attribute :
       {std::uint32_t{plat::kAttrHidden}, std::uint32_t{plat::kAttrSystem},
        plat::kAttrHidden | plat::kAttrSystem | plat::kAttrReadOnly}) {
    WriteFile(path, "keep");
    ASSERT_TRUE(plat::SetFileAttributes(U16(path), attribute));
    EXPECT_EQ(plat::GetFileAttributes(U16(path)), attribute);
    EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(U16(path))), FailureKind::kAccessDenied);
    EXPECT_EQ(ReadFile(path), "keep");
    ASSERT_TRUE(plat::SetFileAttributes(U16(path), plat::kAttrNormal));
    EXPECT_EQ(plat::GetFileAttributes(U16(path)), plat::kAttrNormal);
    EXPECT_TRUE(WriteExclusive(path, "x"));
  }
}

TEST_F(FilesTest, ClearingAttributesWorksWithoutExtendedAttributeSupport) {
  // Clearing never needs the extended attribute, so it succeeds on any file system.
  fs::path path = dir_ / "plain.ini";
  WriteFile(path, "");
  EXPECT_TRUE(plat::SetFileAttributes(U16(path), plat::kAttrNormal));
  EXPECT_TRUE(plat::SetFileAttributes(U16(path), 0));
}

TEST_F(FilesTest, PathsThatNameNoWritableFileFail) {
  fs::create_directories(dir_ / "folder");
  struct Case {
    const char* what;
    std::u16string path;
    FailureKind kind;
  };
  // The explicit lengths 4 and 3 matter: without the 4, the string would end at the NUL and name a
  // valid file "/a". The lone surrogate has no valid UTF-8 form and so cannot become a file name.
  const Case cases[] = {
      {"empty", u"", FailureKind::kNotFound},
      {"missing folder", U16(dir_ / "missing" / "r.ini"), FailureKind::kNotFound},
      {"a file under a file", U16(dir_ / "folder" / "x") + u"/r.ini", FailureKind::kNotFound},
      {"a folder", U16(dir_ / "folder"), FailureKind::kAccessDenied},
      {"NUL", U16(dir_) + std::u16string(u"/a\0b", 4), FailureKind::kBadName},
      {"lone surrogate", U16(dir_) + std::u16string(u"/a\xD800", 3), FailureKind::kBadName},
  };
  // The table only names this file; it has to exist before the loop, or "a file under a file"
  // would test a missing folder a second time.
  WriteFile(dir_ / "folder" / "x", "");
  for (const auto& c : cases) {
    EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(c.path)), c.kind) << c.what;
  }
  fs::remove(dir_ / "folder" / "x");
  // A refused create must not make the missing folder on its way, nor leave a stray file: the
  // listing below expects just "folder".
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
  EXPECT_EQ(names, std::set<std::string>{"folder"});
}

TEST_F(FilesTest, InjectedFaultsHitTheNextOperationsOfTheirKind) {
  fs::path path = dir_ / "fault.ini";
  // With a count of 2 the next two creates fail and the third succeeds. Without a count a single
  // operation is hit, as the successful writes after the later faults show.
  plat::InjectFileFault(FileFault::kCreateFails, 2);
  EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(U16(path))), FailureKind::kInjected);
  EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(U16(path))), FailureKind::kInjected);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(WriteExclusive(path, "ok"));

  plat::InjectFileFault(FileFault::kWriteFails);
  {
    auto file = ExclusiveFile::CreateAlways(U16(path));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(KindOf(file->Write("abcd")), FailureKind::kInjected);
  }
  EXPECT_TRUE(WriteExclusive(path, "abcd"));

  // The "abcd" written just above stands at the path when this starts, and it is gone afterwards
  // too: giving up a new file also removes the old one.
  plat::InjectFileFault(FileFault::kWriteShort);
  {
    auto file = ExclusiveFile::CreateAlways(U16(path));
    ASSERT_TRUE(file.has_value());
    // A short write is reported as a success with a smaller count, here 2 of 4 bytes, so a caller
    // has to compare the count with what it passed, as WriteExclusive does.
    EXPECT_EQ(file->Write("abcd"), 2u);
  }
  EXPECT_FALSE(fs::exists(path));  // given up: nothing torn remains

  plat::InjectFileFault(FileFault::kCloseFails);
  {
    auto file = ExclusiveFile::CreateAlways(U16(path));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->Write("xy"), 2u);
    // The object is still destroyed after its failed Close, and neither step may leave a file at
    // the path.
    EXPECT_EQ(KindOf(file->Close()), FailureKind::kInjected);
  }
  EXPECT_FALSE(fs::exists(path));
  // A failed close still let the descriptor and its lock go.
  EXPECT_TRUE(WriteExclusive(path, "done"));
  EXPECT_EQ(ReadFile(path), "done");
}

// The names in the test folder, so that no new file is left beside the result.
TEST_F(FilesTest, AFileGivenUpLeavesNothingAtItsPath) {
  struct Case {
    const char* label;
    FileFault fault;  // kNone: the file is dropped before Close
  };
  const Case cases[] = {{"failed write", FileFault::kWriteFails},
                        {"short write", FileFault::kWriteShort},
                        {"failed close", FileFault::kCloseFails},
                        {"dropped", FileFault::kNone}};
  const fs::path path = dir_ / "r.ini";
  for (const auto& c : cases) {
    for (bool oldFile : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (oldFile ? ", over an old file" : ""));
      if (oldFile) WriteFile(path, "an old answer");
      plat::InjectFileFault(c.fault);
      {
        auto file = ExclusiveFile::CreateAlways(U16(path));
        ASSERT_TRUE(file.has_value());
        auto written = file->Write("List=a\r\n");
        // Close is called in this case alone; in the others the end of the block destroys the file
        // unclosed, which is what gives it up.
        if (c.fault == FileFault::kCloseFails) {
          EXPECT_EQ(KindOf(file->Close()), FailureKind::kInjected);
        }
        if (c.fault == FileFault::kNone) {
          EXPECT_EQ(written, 8u);
        }
      }
      // Empty also where an old answer stood before: it goes with the new file, so no reader can
      // take it for the result of this run.
      EXPECT_EQ(NamesIn(dir_), std::set<std::string>{});
    }
  }
}

// Where /proc refuses to name the file without a name, the same attempt writes a named
// file beside the path instead: the answer is written, nothing else is left.
TEST_F(FilesTest, ARefusedNamingStillWritesTheAnswer) {
  const fs::path path = dir_ / "r.ini";
  const std::string answer = "List=a\r\n" + std::string(40000, 'x');  // more than one copy
  for (bool oldFile : {false, true}) {
    SCOPED_TRACE(oldFile ? "over an old file" : "no file before");
    if (oldFile) WriteFile(path, "an old answer");
    // The fault strikes when the finished file is to get its name, yet the write as a whole has to
    // succeed. It is armed in each round because one use spends it.
    plat::InjectFileFault(FileFault::kNameFails);
    ASSERT_TRUE(WriteExclusive(path, answer));
    EXPECT_EQ(ReadFile(path), answer);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The named copy must be as private as the file it stands in for: owner-only, as in the
    // ordinary case.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(NamesIn(dir_), std::set<std::string>{"r.ini"});
    fs::remove(path);
  }
}

// A limit on the size of the files this process writes, lifted at the end of the scope;
// a write past it fails (EFBIG) instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    // Passing the limit raises SIGXFSZ, which by default ends the process. The signal is ignored
    // before the limit is lowered, so the write returns an error instead. The word struct is
    // needed because a function has the same name.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &signalBefore_);
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // privileges could not raise it again in the destructor.
    const rlimit limit{bytes, before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A copy would restore the saved limit and signal action a second time, possibly in the middle
  // of another scope.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::sigaction(SIGXFSZ, &signalBefore_, nullptr);
  }

 private:
  rlimit before_{};
  struct sigaction signalBefore_ {};
};

// Where the copy that stands in for a refused naming fails part-way, the copy goes too:
// it held the answer's first bytes, which may be credentials. Nothing else is left either.
TEST_F(FilesTest, ACopyThatFailsPartWayLeavesNoFile) {
  const fs::path path = dir_ / "r.ini";
  const std::string answer = "Password=" + std::string(40000, 'x');
  for (bool oldFile : {false, true}) {
    SCOPED_TRACE(oldFile ? "over an old file" : "no file before");
    if (oldFile) WriteFile(path, "an old answer");
    plat::InjectFileFault(FileFault::kNameFails);
    {
      auto file = ExclusiveFile::CreateAlways(U16(path));
      ASSERT_TRUE(file.has_value());
      EXPECT_EQ(file->Write(answer), answer.size());
      // The answer is 9 + 40000 = 40009 bytes, so a copy limited to 16384 bytes must fail
      // part-way. The limit is set after Write, so that Write can still succeed, and being
      // declared after the file it is lifted before the file's destructor runs.
      const FileSizeLimit limit(16384);  // the file without a name is whole already
      EXPECT_FALSE(file->Close());
    }
    EXPECT_EQ(NamesIn(dir_), std::set<std::string>{});
  }
}

// The names of the new files made in the scope pinned to the given words (two words a
// name); random again after it.
class PinnedNewFileNames {
 public:
  // The pinned words are state of the platform layer, not of this object, so two of these must not
  // overlap in time.
  explicit PinnedNewFileNames(const std::vector<std::uint32_t>& words) {
    plat::PinNewFileNamesForTests(words);
  }
  // An empty list brings the random names back.
  ~PinnedNewFileNames() { plat::PinNewFileNamesForTests({}); }
  PinnedNewFileNames(const PinnedNewFileNames&) = delete;
  PinnedNewFileNames& operator=(const PinnedNewFileNames&) = delete;
};

// A name already taken in the folder is passed over, whichever way the new file gets its
// name (through /proc, or as the copy that stands in for a refused naming), and never
// reused: what stands there stays as it was, and where every name drawn is taken the
// answer is given up rather than put there.
TEST_F(FilesTest, ANameAlreadyTakenIsNeverReused) {
  const fs::path path = dir_ / "r.ini";
  // The two words, written as eight hex digits each, form the name in the next line: 0x01234567
  // and 0x89abcdef give 0123456789abcdef. If the pattern for new names changes, that line has to
  // change too, or nothing is taken any more.
  const std::vector<std::uint32_t> takenWords{0x01234567, 0x89abcdef};
  const fs::path taken = dir_ / ".raviriz32-0123456789abcdef.tmp";
  const std::vector<std::uint32_t> freeWords{0xfedcba98, 0x76543210};
  const std::string answer = "Password=secret\r\n";
  struct Case {
    const char* label;
    FileFault fault;
    int drawsOfTheTakenName;  // before a free one; 64: more than both namings try
    bool written;
  };
  const Case cases[] = {
      {"named through /proc, the first name taken", FileFault::kNone, 1, true},
      {"copied after a refused naming, the first name taken", FileFault::kNameFails, 1, true},
      {"named through /proc, every name taken", FileFault::kNone, 64, false},
      {"copied after a refused naming, every name taken", FileFault::kNameFails, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(taken, "someone else's");
    std::vector<std::uint32_t> words;
    // For one draw the words are the taken pair and then the free pair, so the second attempt
    // succeeds. For 64 draws, 128 words of the taken name come first, and the attempts run out
    // before the free one.
    for (int draw = 0; draw < c.drawsOfTheTakenName; ++draw) {
      words.insert(words.end(), takenWords.begin(), takenWords.end());
    }
    words.insert(words.end(), freeWords.begin(), freeWords.end());
    // Lives for one round, so each case starts with its own words from the beginning.
    const PinnedNewFileNames pin(words);
    plat::InjectFileFault(c.fault);
    EXPECT_EQ(WriteExclusive(path, answer), c.written);
    EXPECT_EQ(ReadFile(taken), "someone else's");
    if (c.written) {
      EXPECT_EQ(ReadFile(path), answer);
      EXPECT_EQ(NamesIn(dir_), (std::set<std::string>{"r.ini", taken.filename().string()}));
    } else {
      // Neither the answer nor a half-made file remains, only the file that was there first.
      EXPECT_EQ(NamesIn(dir_), std::set<std::string>{taken.filename().string()});
    }
    // Removing a path that does not exist is no error for fs::remove, so this also serves the
    // cases that wrote nothing.
    fs::remove(path);
  }
}

// Something at the path that is no regular file (a FIFO, a socket, a device) is refused
// as CreateFileW refuses it, and left where it stands.
TEST_F(FilesTest, WhatIsNoRegularFileIsRefusedAndLeftInPlace) {
  const fs::path path = dir_ / "r.ini";
  struct Case {
    const char* label;
    bool (*make)(const fs::path&);
    mode_t type;
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
      {"socket", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFSOCK | 0600, 0) == 0; },
       S_IFSOCK},
      // A character device like /dev/null (1, 3); only root may make one.
      {"device",
       [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       S_IFCHR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // errno is read straight after the failed call, before anything else can change it. EPERM
    // skips the case; another error fails the test, so that a broken setup does not pass as a
    // skip.
    if (!c.make(path)) {
      ASSERT_EQ(errno, EPERM);  // no right to make it here
      continue;
    }
    EXPECT_FALSE(WriteExclusive(path, "List=a\r\n"));
    struct stat st {};
    // lstat looks at the path itself, so the type compared is that of what stands there now: a
    // regular file put in its place would show as S_IFREG.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    EXPECT_EQ(NamesIn(dir_), std::set<std::string>{"r.ini"});
    fs::remove(path);
  }
}

TEST_F(FilesTest, WhatStandsAtThePathIsReplacedNeverWrittenThrough) {
  const fs::path victim = dir_ / "victim";
  const fs::path path = dir_ / "r.ini";
  for (const auto& c : test_support::PlantsAtAPath()) {
    SCOPED_TRACE(c.label);
    // Written anew in each round, before the plant that is given both paths.
    WriteFile(victim, "not yours");
    c.plant(victim, path);
    ASSERT_TRUE(WriteExclusive(path, "Password=x\r\n"));
    EXPECT_EQ(ReadFile(victim), "not yours");
    struct stat st {};
    // stat would follow a symbolic link and report its target as a regular file; lstat shows
    // whether the path itself has become one.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(path), "Password=x\r\n");
    fs::remove(path);
    EXPECT_EQ(NamesIn(dir_), std::set<std::string>{"victim"});
  }
}

TEST_F(FilesTest, ALinkAtThePathIsRemovedWhenTheFileIsGivenUp) {
  const fs::path path = dir_ / "r.ini";
  WriteFile(dir_ / "victim", "not yours");
  fs::create_symlink(dir_ / "victim", path);
  plat::InjectFileFault(FileFault::kWriteFails);
  EXPECT_FALSE(WriteExclusive(path, "x"));
  // The link itself was removed, not the file it points to, which keeps its name and content.
  EXPECT_EQ(NamesIn(dir_), std::set<std::string>{"victim"});
  EXPECT_EQ(ReadFile(dir_ / "victim"), "not yours");
}

TEST_F(FilesTest, OnlyARegularFileHasItsAttributesCleared) {
  const fs::path file = dir_ / "file";
  const fs::path folder = dir_ / "folder";
  const fs::path link = dir_ / "link";
  WriteFile(file, "x");
  fs::create_directory(folder);
  fs::create_symlink(file, link);
  ASSERT_TRUE(plat::SetFileAttributes(U16(file), plat::kAttrReadOnly));
  // SetFileAttributes accepts a folder, unlike ClearFileAttribute below, and that is what gives
  // the loop a folder with something to clear.
  ASSERT_TRUE(plat::SetFileAttributes(U16(folder), plat::kAttrReadOnly));
  // Neither the folder nor the file behind the link is touched.
  for (const fs::path& path : {folder, link, dir_ / "missing"}) {
    // False means that nothing was cleared: here for a folder, a symbolic link and a missing path,
    // further down also for a regular file that lacks the attribute.
    EXPECT_FALSE(plat::ClearFileAttribute(U16(path), plat::kAttrReadOnly)) << path;
  }
  EXPECT_EQ(plat::GetFileAttributes(U16(folder)), plat::kAttrDirectory | plat::kAttrReadOnly);
  // Still read-only although the link to it was tried: clearing does not follow the link.
  EXPECT_EQ(plat::GetFileAttributes(U16(file)), plat::kAttrReadOnly);
  EXPECT_FALSE(plat::ClearFileAttribute(U16(file), plat::kAttrHidden));  // not carried
  EXPECT_TRUE(plat::ClearFileAttribute(U16(file), plat::kAttrReadOnly));
  EXPECT_EQ(plat::GetFileAttributes(U16(file)), plat::kAttrNormal);
  ASSERT_TRUE(plat::SetFileAttributes(U16(folder), 0));
}

TEST_F(FilesTest, HiddenAndSystemAreClearedOneAtATime) {
  if (!UserXattrsSupported()) GTEST_SKIP() << "no user extended attributes here";
  const fs::path file = dir_ / "file";
  WriteFile(file, "x");
  ASSERT_TRUE(plat::SetFileAttributes(U16(file), plat::kAttrHidden | plat::kAttrSystem));
  EXPECT_TRUE(plat::ClearFileAttribute(U16(file), plat::kAttrHidden));
  // Clearing one attribute must leave the other, so the stored value is changed rather than
  // dropped.
  EXPECT_EQ(plat::GetFileAttributes(U16(file)), plat::kAttrSystem);
  EXPECT_TRUE(plat::ClearFileAttribute(U16(file), plat::kAttrSystem));
  EXPECT_EQ(plat::GetFileAttributes(U16(file)), plat::kAttrNormal);
}

TEST_F(FilesTest, MovedFileKeepsItsLockUntilClosed) {
  fs::path path = dir_ / "moved.ini";
  WriteFile(path, "old");
  auto first = ExclusiveFile::CreateAlways(U16(path));
  ASSERT_TRUE(first.has_value());
  ExclusiveFile moved = std::move(*first);
  // Still in use after the move: the lock went along with the descriptor, and the emptied object
  // neither releases it nor counts as a second holder.
  EXPECT_EQ(KindOf(ExclusiveFile::CreateAlways(U16(path))), FailureKind::kInUse);
  EXPECT_EQ(moved.Write("m"), 1u);
  EXPECT_TRUE(moved.Close());
  EXPECT_EQ(ReadFile(path), "m");
}

TEST_F(FilesTest, FileExistsOnlyForFiles) {
  fs::path file = dir_ / "f.txt";
  WriteFile(file, "x");
  fs::create_directories(dir_ / "d");
  fs::create_symlink(file, dir_ / "link");
  fs::create_symlink(dir_ / "gone", dir_ / "dangling");
  fs::create_symlink(dir_ / "d", dir_ / "dirlink");
  // Held through all the checks below, which shows that the question of existence is answered
  // without needing the lock.
  LockHolder holder(file, F_WRLCK);
  EXPECT_TRUE(plat::FileExists(U16(file)));  // held open by another opener
  // Symbolic links are followed and the target decides: a link to a file counts, one to a folder
  // or to nothing does not.
  EXPECT_TRUE(plat::FileExists(U16(dir_ / "link")));
  EXPECT_FALSE(plat::FileExists(U16(dir_ / "dangling")));
  EXPECT_FALSE(plat::FileExists(U16(dir_ / "dirlink")));
  EXPECT_FALSE(plat::FileExists(U16(dir_ / "d")));
  EXPECT_FALSE(plat::FileExists(U16(dir_ / "missing")));
  EXPECT_FALSE(plat::FileExists(u""));
}

TEST_F(FilesTest, AttributesOfPathsThatNameNoFileCannotBeRead) {
  struct Case {
    const char* what;
    std::u16string path;
    FailureKind kind;
  };
  const Case cases[] = {
      {"missing", U16(dir_ / "missing"), FailureKind::kNotFound},
      {"NUL", U16(dir_) + std::u16string(u"/a\0b", 4), FailureKind::kBadName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOf(plat::GetFileAttributes(c.path)), c.kind) << c.what;
    // Setting fails for the same reason as reading, even with 0, which on an existing file would
    // merely clear.
    EXPECT_EQ(KindOf(plat::SetFileAttributes(c.path, 0)), c.kind) << c.what;
  }
  // A folder is no failure here: its attributes can be read, although FileExists says no to it.
  EXPECT_EQ(plat::GetFileAttributes(U16(dir_)), plat::kAttrDirectory);
}

TEST_F(FilesTest, ReadersSayWhyTheyCannotOpen) {
  const fs::path path = dir_ / "r.ini";
  WriteFile(path, "content");
  EXPECT_EQ(KindOf(plat::DenyWritersFile::Open(U16(dir_ / "missing"))), FailureKind::kNotFound);
  {
    // The writer lives in this block alone; once it is gone the same path opens at the end of the
    // test.
    LockHolder writer(path, F_WRLCK);
    ASSERT_TRUE(writer.Locked());
    EXPECT_EQ(KindOf(plat::DenyWritersFile::Open(U16(path))), FailureKind::kInUse);
  }
  auto folder = plat::DenyWritersFile::Open(U16(dir_));
  ASSERT_TRUE(folder.has_value());  // POSIX opens a folder; reading it fails
  // The failure comes from the read rather than the open, so a caller has to check both results.
  EXPECT_EQ(KindOf(folder->ReadToEnd()), FailureKind::kAccessDenied);
  auto reader = plat::DenyWritersFile::Open(U16(path));
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->ReadToEnd(), std::string("content"));
}

// Files of one read chunk (64 KiB) and around it are read whole, every chunk in order.
TEST_F(FilesTest, ReadToEndReadsEveryChunk) {
  const fs::path path = dir_ / "long.ini";
  constexpr std::size_t kChunk = 65536;
  // The sizes are 65535, 65536, 65537 and 196625: one byte short of a chunk, exactly one, one byte
  // into the second, and three chunks with a rest of 17.
  for (std::size_t size : {kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 17}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    // The letter changes every 1000 bytes and the pattern repeats after 26000, which does not
    // divide the chunk size. Byte 0 is "a" and byte 65536 is "n" (65 % 26 = 13), so a chunk
    // repeated or out of order is noticed.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i / 1000 % 26);
    WriteFile(path, content);
    auto reader = plat::DenyWritersFile::Open(U16(path));
    ASSERT_TRUE(reader.has_value());
    // Compared inside EXPECT_TRUE so that a failure does not print both strings, up to 196625
    // bytes each.
    EXPECT_TRUE(reader->ReadToEnd() == content);
  }
}

class DirectorySearchTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // "a.txt" and "A.TXT" are two files where the file system tells case apart, and show whether a
    // mask does. The name with \xC3\xA4 is U+00E4 in UTF-8: two bytes on disk, one unit in UTF-16.
    for (const char* name : {"a.txt", "b.log", "ab.txt", "\xC3\xA4.txt", "A.TXT"}) {
      WriteFile(dir_ / name, "");
    }
    // A folder with a file's ending: searches are expected to return it like a file.
    fs::create_directories(dir_ / "sub.txt");
  }

  // Collected in a set because a folder is read in no fixed order.
  std::set<std::u16string> Found(std::u16string_view mask) {
    std::set<std::u16string> names;
    plat::DirectorySearch search(mask);
    while (auto entry = search.Next()) names.insert(entry->name);
    return names;
  }
};

TEST_F(DirectorySearchTest, MatchesStarAndQuestionMarkInTheLastComponent) {
  std::u16string folder = U16(dir_) + u"/";
  // A.TXT is absent because case counts in a mask.
  EXPECT_EQ(Found(folder + u"*.txt"),
            (std::set<std::u16string>{u"a.txt", u"ab.txt", u"\u00E4.txt", u"sub.txt"}));
  // The question mark stands for exactly one UTF-16 unit: U+00E4 fits although it takes two bytes
  // on disk, while "ab" is one too many.
  EXPECT_EQ(Found(folder + u"?.txt"), (std::set<std::u16string>{u"a.txt", u"\u00E4.txt"}));
  EXPECT_EQ(Found(folder + u"b.log"), (std::set<std::u16string>{u"b.log"}));
  EXPECT_EQ(Found(folder + u"*b*"), (std::set<std::u16string>{u"ab.txt", u"b.log", u"sub.txt"}));
  // A bare star also returns the entries "." and "..", so a caller that walks folders has to skip
  // them.
  EXPECT_EQ(Found(folder + u"*"),
            (std::set<std::u16string>{u".", u"..", u"a.txt", u"b.log", u"ab.txt", u"\u00E4.txt",
                                      u"A.TXT", u"sub.txt"}));
  EXPECT_EQ(Found(folder + u"*.none"), std::set<std::u16string>{});
}

TEST_F(DirectorySearchTest, ReportsAttributesOfEachEntry) {
  // The mask fits the folder sub.txt alone, so the first call returns it and the second reaches
  // the end.
  plat::DirectorySearch search(U16(dir_) + u"/sub*");
  auto entry = search.Next();
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->attributes, plat::kAttrDirectory);
  EXPECT_FALSE(search.Next().has_value());
  EXPECT_FALSE(search.Next().has_value());  // stays ended
}

TEST_F(DirectorySearchTest, SearchesThatCannotOpenFindNothing) {
  EXPECT_EQ(Found(U16(dir_) + u"/missing/*"), std::set<std::u16string>{});
  EXPECT_EQ(Found(U16(dir_) + u"/s*/x"), std::set<std::u16string>{});  // wildcard in a folder
  // With nothing after the last slash the mask is empty and matches no entry; it does not mean the
  // whole folder.
  EXPECT_EQ(Found(U16(dir_) + u"/"), std::set<std::u16string>{});
}

}  // namespace
