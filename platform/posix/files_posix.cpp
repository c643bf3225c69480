// File services of the POSIX backend: the calls of platform/files.h over open, fcntl
// locks, rename, extended attributes and readdir; the stand-ins for what Windows has and
// POSIX lacks are described there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>

#include "platform/files.h"
#include "platform/files_backend.h"
#include "platform/posix/posix_util.h"
#include "platform/seams.h"
#include "platform/secure_zero.h"
#include "platform/utf16.h"

namespace plat {
namespace {

constexpr char kAttributesXattr[] = "user.raviriz.attributes";
constexpr std::uint32_t kXattrBits = kAttrHidden | kAttrSystem;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = 0600;  // a result file may hold credentials

// The file's status through its descriptor. Not by the C library's fstat: that hands the
// kernel an empty path that lies in the library's own read-only data, and the kernel's
// look at it maps 64 KiB of that data into a run that has no other use for it. This empty
// path lies among the program's data, which a run has mapped anyway.
int StatOfDescriptor(int fd, struct stat& st) {
  static constexpr char kEmptyPath[] = "";
  return ::fstatat(fd, kEmptyPath, &st, AT_EMPTY_PATH);
}

// Renames by the system call itself. The C library's rename lies apart from every other
// call a run makes, and its first call maps 64 KiB of the library's code around it for
// these few bytes; syscall lies among the descriptor calls a run makes anyway.
int RenamePath(const char* from, const char* to) {
#ifdef SYS_renameat
  return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
#else
  return ::rename(from, to);
#endif
}

// --- Attributes ---
std::uint32_t ParseXattrBits(const char* text, ssize_t length) {
  if (length <= 0) return 0;
  std::uint32_t value = 0;
  std::from_chars(text, text + length, value);
  return value & kXattrBits;
}

std::uint32_t XattrBitsOfFd(int fd) {
  char buffer[16];
  return ParseXattrBits(buffer, ::fgetxattr(fd, kAttributesXattr, buffer, sizeof buffer));
}

std::uint32_t XattrBitsOfPath(const std::string& path) {
  char buffer[16];
  return ParseXattrBits(buffer, ::getxattr(path.c_str(), kAttributesXattr, buffer, sizeof buffer));
}

std::uint32_t AttributesOf(const struct stat& st, std::uint32_t xattrBits) {
  std::uint32_t attributes = xattrBits;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  if ((st.st_mode & kAnyWrite) == 0) attributes |= kAttrReadOnly;
  return attributes == 0 ? kAttrNormal : attributes;
}

Status StoreXattrBits(const std::string& path, std::uint32_t bits) {
  if (bits == 0) {
    // Nothing to clear where user extended attributes do not exist at all.
    if (::removexattr(path.c_str(), kAttributesXattr) == 0 || errno == ENODATA ||
        errno == ENOTSUP) {
      return {};
    }
    return posix::LastFailure();
  }
  std::string text = std::to_string(bits);
  if (::setxattr(path.c_str(), kAttributesXattr, text.data(), text.size(), 0) == 0) return {};
  return posix::LastFailure();
}

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;
constexpr char kNewFilePrefix[] = "/.raviriz32-";
constexpr int kNewFileNameTries = 16;

// The folder of a path, for a new file beside it.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file this backend created beside the result path.
struct NewFile {
  posix::UniqueFd fd;
  std::string name;  // empty while the file has no name
};

// A word of a new file's name: random, but for a test that pinned the names.
std::uint32_t NameWord(std::random_device& random) {
  const std::optional<std::uint32_t> pinned = NameWordForTests();
  return pinned ? *pinned : random();
}

// Makes something under an unguessable name in the folder with `make`, which gives
// false with errno set on failure; a name already taken is passed over. The name made,
// or nothing with errno telling why.
template <typename Make>
std::optional<std::string> UnderAFreshName(const std::string& folder, Make make) {
  // Sixteen hex digits by hand: the C library's formatting would be mapped in for them.
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::random_device random;
  for (int attempt = 0; attempt < kNewFileNameTries; ++attempt) {
    std::string name = folder + kNewFilePrefix;
    for (int word = 0; word < 2; ++word) {
      const std::uint32_t bits = NameWord(random);
      for (int shift = 28; shift >= 0; shift -= 4) name += kHexDigits[bits >> shift & 0xF];
    }
    name += ".tmp";
    if (make(name)) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// The file gets exactly kNewFileMode whatever the umask.
std::optional<NewFile> WithNewFileMode(NewFile file) {
  if (::fchmod(file.fd.Get(), kNewFileMode) == 0) return file;
  if (!file.name.empty()) ::unlink(file.name.c_str());
  return std::nullopt;
}

// A new named file in the folder, never an existing one and never through a link.
std::optional<NewFile> CreateNamedFileIn(const std::string& folder) {
  posix::UniqueFd fd;
  std::optional<std::string> name = UnderAFreshName(folder, [&](const std::string& candidate) {
    fd.Reset(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags,
                    kNewFileMode));
    return fd.Valid();
  });
  if (!name) return std::nullopt;
  return WithNewFileMode(NewFile{std::move(fd), std::move(*name)});
}

// Where a file without a name is given one: the descriptor's entry in /proc, which
// linkat follows without the privilege that AT_EMPTY_PATH asks for.
constexpr char kProcFdFolder[] = "/proc/self/fd";
std::string ProcLinkOf(int fd) {
  return std::string(kProcFdFolder) + "/" + std::to_string(fd);
}

// Whether the open of a file without a name failed only because the kernel or the file
// system has none (old kernels answer EISDIR or ENOENT, file systems EOPNOTSUPP).
bool NoUnnamedFilesHere(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == ENOENT || error == EINVAL;
}

// The new file beside the path: without a name (O_TMPFILE) where the file system has
// such files and /proc can name it later, so that a run killed before the end leaves
// nothing behind; else under a name of its own. Nothing, with errno telling why, when
// the folder lets no file be created.
std::optional<NewFile> CreateNewFileIn(const std::string& folder) {
#if defined(O_TMPFILE)
  if (::access(kProcFdFolder, F_OK) == 0) {
    posix::UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | kOpenFlags, kNewFileMode));
    if (fd.Valid()) return WithNewFileMode(NewFile{std::move(fd), std::string()});
    if (!NoUnnamedFilesHere(errno)) return std::nullopt;
  }
#endif
  return CreateNamedFileIn(folder);
}

// Gives a file without a name one beside the path, through /proc.
bool NameThroughProc(NewFile& file, const std::string& folder) {
  if (TakeFileFault(FileFault::kNameFails)) {
    errno = EPERM;  // as a security module refusing the link
    return false;
  }
  const std::string link = ProcLinkOf(file.fd.Get());
  std::optional<std::string> name = UnderAFreshName(folder, [&](const std::string& candidate) {
    return ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  if (!name) return false;
  file.name = std::move(*name);
  return true;
}

// Copies the whole content of one file into another, from their beginnings; the buffer,
// which held the answer's bytes, is wiped.
bool CopyContentOnce(int from, int to, char* buffer, std::size_t size) {
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(from, buffer, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t written =
          ::pwrite(to, buffer + done, static_cast<std::size_t>(got - done), offset + done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += written;
    }
    offset += got;
  }
}

bool CopyContent(int from, int to) {
  char buffer[16384];
  const bool copied = CopyContentOnce(from, to, buffer, sizeof buffer);
  const int error = errno;
  SecureZero(buffer, sizeof buffer);
  errno = error;
  return copied;
}

// Gives a file without a name one beside the path: through /proc, or where /proc refuses
// the link (a security module, EDQUOT, EMLINK) as on a system without /proc: its bytes
// copied into a new file under a name of its own, which takes its place. False, with
// errno telling why, when neither works; the unnamed file then goes with its descriptor.
bool GiveAName(NewFile& file, const std::string& folder) {
  if (NameThroughProc(file, folder)) return true;
  const int linkError = errno;
  std::optional<NewFile> named = CreateNamedFileIn(folder);
  if (!named) {
    errno = linkError;
    return false;
  }
  const bool copied = CopyContent(file.fd.Get(), named->fd.Get());
  if (!copied) {
    const int copyError = errno;
    ::unlink(named->name.c_str());
    errno = copyError;
    return false;
  }
  file = std::move(*named);
  return true;
}

// Whether a failed create means that the folder lets nobody of our rights add a file.
bool FolderRefusesNewFiles(int error) {
  return error == EACCES || error == EPERM;
}

// Refused as CreateFileW refuses a file it may not replace (ERROR_ACCESS_DENIED).
constexpr Failure kRefusedFailure{FailureKind::kAccessDenied, EACCES};

// Takes an open-file-description lock of the type on the whole file; kInUse when
// another opener holds a lock that conflicts with it.
Status LockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return {};
  if (errno == EAGAIN || errno == EACCES) return Failure{FailureKind::kInUse, errno};
  return posix::LastFailure();
}

// The checks CreateFileW makes before it truncates: a regular file, not read-only (even
// for root, who may write anyway), neither hidden nor system; then no other holder.
Status MayTakeExclusively(int fd) {
  struct stat st {};
  if (StatOfDescriptor(fd, st) != 0) return posix::LastFailure();
  if (S_ISDIR(st.st_mode)) return Failure{FailureKind::kAccessDenied, EISDIR};
  if (!S_ISREG(st.st_mode)) return kRefusedFailure;
  if ((st.st_mode & kAnyWrite) == 0 || XattrBitsOfFd(fd) != 0) return kRefusedFailure;
  return LockWholeFile(fd, F_WRLCK);
}

// --- Directory search ---
std::u32string CodePoints(std::u16string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf16Character character = DecodeUtf16At(text, i);
    out += character.codePoint;
    i += character.length;
  }
  return out;
}

// '*' matches any run of characters, '?' exactly one.
bool MatchesMask(std::u32string_view mask, std::u32string_view name) {
  std::size_t m = 0, n = 0;
  std::size_t star = std::u32string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == U'*') {
      star = m++;
      resume = n;
    } else if (star != std::u32string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

bool HasWildcard(std::u16string_view text) {
  return text.find_first_of(u"*?") != std::u16string_view::npos;
}

// Ends a directory search.
struct DirClose : NullMeansNone<DIR*> {
  static bool Close(Handle dir) { return ::closedir(dir) == 0; }
};

// --- ExclusiveFile ---

// What is at the result path when an attempt begins: a device and inode number.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool Is(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }
};

// Empties the file; false when that failed too.
bool Empty(int fd) {
  return ::ftruncate(fd, 0) == 0;
}

// One write call on the descriptor, retried when a signal came first.
Result<std::size_t> WriteOnce(int fd, std::string_view bytes) {
  ssize_t written;
  do {
    written = ::write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return posix::LastFailure();
  return static_cast<std::size_t>(written);
}

// Closes the descriptor the owner lets go of.
Status CloseReleased(posix::UniqueFd& fd) {
  if (::close(fd.Release()) == 0) return {};
  return posix::LastFailure();
}

// The bytes go to a new file beside the path, which takes the path's place when it is
// complete.
class ReplacingFile final : public NativeExclusiveFile {
 public:
  ReplacingFile(std::string target, NewFile fresh, posix::UniqueFd held,
                std::optional<FileIdentity> replaced)
      : target_(std::move(target)),
        fresh_(std::move(fresh)),
        held_(std::move(held)),
        replaced_(replaced) {}
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  ~ReplacingFile() override {
    if (!completed_) GiveUp();
  }

  Result<std::size_t> Write(std::string_view bytes) override {
    return WriteOnce(fresh_.fd.Get(), bytes);
  }

  Status Complete() override {
    if (fresh_.name.empty() && !GiveAName(fresh_, FolderOf(target_))) {
      return posix::LastFailure();
    }
    if (Status closed = CloseReleased(fresh_.fd); !closed) return closed;
    if (RenamePath(fresh_.name.c_str(), target_.c_str()) != 0) return posix::LastFailure();
    completed_ = true;
    return {};
  }

 private:
  // Nothing of the attempt remains: the new file goes (one without a name with its
  // descriptor), and so does the old one at the path, which CREATE_ALWAYS would have
  // emptied, as long as it is still the one found. Where the folder keeps it (a sticky
  // folder and another owner), it is emptied: never the old answer.
  void GiveUp() {
    fresh_.fd.Reset();
    if (!fresh_.name.empty()) ::unlink(fresh_.name.c_str());
    struct stat st {};
    if (replaced_ && ::lstat(target_.c_str(), &st) == 0 && replaced_->Is(st) &&
        ::unlink(target_.c_str()) != 0 && held_.Valid()) {
      Empty(held_.Get());
    }
  }

  std::string target_;                    // the result path
  NewFile fresh_;                         // the new file beside it, being written
  posix::UniqueFd held_;                  // the old file at the path, locked meanwhile
  std::optional<FileIdentity> replaced_;  // what was at the path; none when nothing was
  bool completed_ = false;
};

// The file at the path itself, emptied and written where it stands, for a folder that
// lets no new file be made beside it. A write that fails leaves it empty: never torn,
// never the old answer.
class InPlaceFile final : public NativeExclusiveFile {
 public:
  explicit InPlaceFile(posix::UniqueFd held) : held_(std::move(held)) {}
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  ~InPlaceFile() override {
    if (held_.Valid()) Empty(held_.Get());
  }

  Result<std::size_t> Write(std::string_view bytes) override {
    return WriteOnce(held_.Get(), bytes);
  }

  Status Complete() override { return CloseReleased(held_); }

 private:
  posix::UniqueFd held_;  // open for writing and locked
};

}  // namespace

Result<std::unique_ptr<NativeExclusiveFile>> CreateNativeExclusiveFile(std::u16string_view path) {
  auto native = posix::NativePath(path);
  if (!native) return posix::kBadPathFailure;
  if (native->empty()) return posix::FailureOf(ENOENT);
  posix::UniqueFd held;
  std::optional<FileIdentity> replaced;
  struct stat st {};
  if (::lstat(native->c_str(), &st) == 0) {
    // A link is replaced as it stands; anything else must pass CreateFileW's checks.
    if (!S_ISLNK(st.st_mode)) {
      held.Reset(::open(native->c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | kOpenFlags));
      if (!held.Valid()) return posix::LastFailure();
      if (Status checked = MayTakeExclusively(held.Get()); !checked) return checked.error();
    }
    replaced = FileIdentity{st.st_dev, st.st_ino};
  } else if (errno != ENOENT) {
    return posix::LastFailure();
  }
  std::optional<NewFile> fresh = CreateNewFileIn(FolderOf(*native));
  if (fresh) {
    return std::unique_ptr<NativeExclusiveFile>(std::make_unique<ReplacingFile>(
        std::move(*native), std::move(*fresh), std::move(held), replaced));
  }
  // The whole-or-absent replacement is out of reach; a file that passed the checks is
  // written where it stands, as CreateFileW would.
  const int createError = errno;
  if (!held.Valid() || !FolderRefusesNewFiles(createError)) return posix::FailureOf(createError);
  if (!Empty(held.Get())) return posix::LastFailure();
  return std::unique_ptr<NativeExclusiveFile>(std::make_unique<InPlaceFile>(std::move(held)));
}

// --- Attributes and existence ---

Result<std::uint32_t> GetFileAttributes(std::u16string_view path) {
  auto native = posix::NativePath(path);
  if (!native) return posix::kBadPathFailure;
  struct stat st {};
  if (::stat(native->c_str(), &st) != 0) return posix::LastFailure();
  return AttributesOf(st, XattrBitsOfPath(*native));
}

Status SetFileAttributes(std::u16string_view path, std::uint32_t attributes) {
  auto native = posix::NativePath(path);
  if (!native) return posix::kBadPathFailure;
  struct stat st {};
  if (::stat(native->c_str(), &st) != 0) return posix::LastFailure();
  bool readOnly = (attributes & kAttrReadOnly) != 0;
  bool wasReadOnly = (st.st_mode & kAnyWrite) == 0;
  mode_t mode = st.st_mode & 07777;
  auto changeMode = [&](mode_t newMode) -> Status {
    if (::chmod(native->c_str(), newMode) == 0) return {};
    return posix::LastFailure();
  };
  // Write permission first goes last and comes back first, so that the extended
  // attribute can be changed by an owner who is not root.
  if (wasReadOnly && !readOnly) {
    if (Status changed = changeMode(mode | S_IWUSR); !changed) return changed;
  }
  if (Status stored = StoreXattrBits(*native, attributes & kXattrBits); !stored) return stored;
  if (readOnly && !wasReadOnly) return changeMode(mode & ~kAnyWrite);
  return {};
}

bool ClearFileAttribute(std::u16string_view path, std::uint32_t attribute) {
  auto native = posix::NativePath(path);
  if (!native) return false;
  // Opened without following a link, and changed through that descriptor, so that the
  // path cannot be swapped for something else in between.
  posix::UniqueFd fd(::open(native->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | kOpenFlags));
  struct stat st {};
  if (!fd.Valid() || StatOfDescriptor(fd.Get(), st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::uint32_t xattrBits = XattrBitsOfFd(fd.Get());
  if ((AttributesOf(st, xattrBits) & attribute) == 0) return false;
  if (attribute == kAttrReadOnly) return ::fchmod(fd.Get(), (st.st_mode & 07777) | S_IWUSR) == 0;
  const std::uint32_t rest = xattrBits & ~attribute;
  if (rest == 0) return ::fremovexattr(fd.Get(), kAttributesXattr) == 0;
  const std::string text = std::to_string(rest);
  return ::fsetxattr(fd.Get(), kAttributesXattr, text.data(), text.size(), 0) == 0;
}

bool FileExists(std::u16string_view path) {
  auto native = posix::NativePath(path);
  struct stat st {};
  return native && ::stat(native->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool SameFileName(std::u16string_view a, std::u16string_view b) {
  return a == b;
}

// --- DirectorySearch ---

struct DirectorySearch::State {
  UniqueResource<DirClose> dir;
  std::string folder;  // with a trailing '/'
  std::u32string mask;
};

DirectorySearch::DirectorySearch(std::u16string_view mask) : state_(std::make_unique<State>()) {
  std::size_t slash = mask.rfind(u'/');
  std::u16string_view folder = slash == std::u16string_view::npos ? u"." : mask.substr(0, slash);
  if (slash == 0) folder = u"/";
  std::u16string_view pattern = slash == std::u16string_view::npos ? mask : mask.substr(slash + 1);
  if (pattern.empty() || HasWildcard(folder)) return;
  auto native = posix::NativePath(folder);
  if (!native || !posix::NativePath(pattern)) return;
  state_->dir.Reset(::opendir(native->c_str()));
  state_->folder = *native + "/";
  state_->mask = CodePoints(pattern);
}

DirectorySearch::~DirectorySearch() = default;

std::optional<DirectorySearch::Entry> DirectorySearch::Next() {
  if (!state_->dir.Valid()) return std::nullopt;
  while (const dirent* entry = ::readdir(state_->dir.Get())) {
    std::u16string name = posix::FromNativeBytes(entry->d_name);
    if (!MatchesMask(state_->mask, CodePoints(name))) continue;
    std::string full = state_->folder + entry->d_name;
    struct stat st {};
    // A dangling link is reported as what it is itself.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    return Entry{std::move(name), AttributesOf(st, XattrBitsOfPath(full))};
  }
  state_->dir.Reset();  // the search has ended
  return std::nullopt;
}

// --- DenyWritersFile ---

bool FileHandleClose::Valid(Handle handle) {
  return posix::FdClose::Valid(static_cast<int>(handle));
}

bool FileHandleClose::Close(Handle handle) {
  return posix::FdClose::Close(static_cast<int>(handle));
}

// A shared read lock stands in for "others may read, nobody may write": it conflicts
// with the write lock of every exclusive creator (see ExclusiveFile).
Result<DenyWritersFile> DenyWritersFile::Open(std::u16string_view fileName) {
  auto native = posix::NativePath(fileName);
  if (!native) return posix::kBadPathFailure;
  posix::UniqueFd fd(::open(native->c_str(), O_RDONLY | kOpenFlags));
  if (!fd.Valid()) return posix::LastFailure();
  if (Status locked = LockWholeFile(fd.Get(), F_RDLCK); !locked) return locked.error();
  return DenyWritersFile(UniqueFileHandle(fd.Release()));
}

// A folder fails here (EISDIR), as its open does on Windows.
Result<std::size_t> ReadFromFile(FileHandleClose::Handle file, char* buffer, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(static_cast<int>(file), buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return posix::LastFailure();
  return static_cast<std::size_t>(got);
}

}  // namespace plat
