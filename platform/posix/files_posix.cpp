// File services of the POSIX backend; the stand-ins are described in platform/files.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>

#include "platform/files.h"
#include "platform/posix/posix_util.h"

namespace plat {
namespace {

constexpr char kAttributesXattr[] = "user.raviriz.attributes";
constexpr std::uint32_t kXattrBits = kAttrHidden | kAttrSystem;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = 0600;  // a result file may hold credentials

// --- The fault seam ---
std::mutex faultMutex;
FileFault armedFault = FileFault::kNone;
int armedTimes = 0;

bool ConsumeFault(FileFault kind) {
  std::lock_guard lock(faultMutex);
  if (armedFault != kind || armedTimes <= 0) return false;
  if (--armedTimes == 0) armedFault = FileFault::kNone;
  return true;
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

bool StoreXattrBits(const std::string& path, std::uint32_t bits) {
  if (bits == 0) {
    // Nothing to clear where user extended attributes do not exist at all.
    return ::removexattr(path.c_str(), kAttributesXattr) == 0 || errno == ENODATA ||
           errno == ENOTSUP;
  }
  std::string text = std::to_string(bits);
  return ::setxattr(path.c_str(), kAttributesXattr, text.data(), text.size(), 0) == 0;
}

// Opens for reading and writing; a file this call creates gets exactly kNewFileMode,
// whatever the umask.
posix::UniqueFd OpenOrCreate(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY;
  posix::UniqueFd fd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kNewFileMode));
  if (fd.Valid()) {
    if (::fchmod(fd.Get(), kNewFileMode) != 0) fd.Reset();
    return fd;
  }
  if (errno != EEXIST) return fd;
  return posix::UniqueFd(::open(path.c_str(), kFlags));
}

// The checks CreateFileW makes before it truncates: a regular file, not read-only (even
// for root, who may write anyway), neither hidden nor system; then no other holder.
bool MayTakeExclusively(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & kAnyWrite) == 0 || XattrBitsOfFd(fd) != 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// --- Directory search ---
std::u32string CodePoints(std::u16string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t ch = text[i];
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    out += ch;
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

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

// --- ExclusiveFile ---

std::optional<ExclusiveFile> ExclusiveFile::CreateAlways(std::u16string_view path) {
  if (ConsumeFault(FileFault::kCreateFails)) return std::nullopt;
  auto native = posix::NativePath(path);
  if (!native || native->empty()) return std::nullopt;
  posix::UniqueFd fd = OpenOrCreate(*native);
  if (!fd.Valid() || !MayTakeExclusively(fd.Get())) return std::nullopt;
  if (::ftruncate(fd.Get(), 0) != 0) return std::nullopt;
  return ExclusiveFile(fd.Release());
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    posix::UniqueFd previous(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

ExclusiveFile::~ExclusiveFile() {
  posix::UniqueFd owned(static_cast<int>(handle_));
}

std::optional<std::size_t> ExclusiveFile::Write(std::string_view bytes) {
  if (handle_ < 0 || ConsumeFault(FileFault::kWriteFails)) return std::nullopt;
  if (ConsumeFault(FileFault::kWriteShort)) bytes = bytes.substr(0, bytes.size() / 2);
  ssize_t written;
  do {
    written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return std::nullopt;
  return static_cast<std::size_t>(written);
}

bool ExclusiveFile::Close() {
  if (handle_ < 0) return false;
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  bool closed = ::close(fd) == 0;
  return !ConsumeFault(FileFault::kCloseFails) && closed;
}

// --- Attributes and existence ---

std::optional<std::uint32_t> GetFileAttributes(std::u16string_view path) {
  auto native = posix::NativePath(path);
  struct stat st {};
  if (!native || ::stat(native->c_str(), &st) != 0) return std::nullopt;
  return AttributesOf(st, XattrBitsOfPath(*native));
}

bool SetFileAttributes(std::u16string_view path, std::uint32_t attributes) {
  auto native = posix::NativePath(path);
  struct stat st {};
  if (!native || ::stat(native->c_str(), &st) != 0) return false;
  bool readOnly = (attributes & kAttrReadOnly) != 0;
  bool wasReadOnly = (st.st_mode & kAnyWrite) == 0;
  mode_t mode = st.st_mode & 07777;
  auto changeMode = [&](mode_t newMode) { return ::chmod(native->c_str(), newMode) == 0; };
  // Write permission first goes last and comes back first, so that the extended
  // attribute can be changed by an owner who is not root.
  if (wasReadOnly && !readOnly && !changeMode(mode | S_IWUSR)) return false;
  if (!StoreXattrBits(*native, attributes & kXattrBits)) return false;
  if (readOnly && !wasReadOnly && !changeMode(mode & ~kAnyWrite)) return false;
  return true;
}

bool FileExists(std::u16string_view path) {
  auto native = posix::NativePath(path);
  struct stat st {};
  return native && ::stat(native->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// --- DirectorySearch ---

struct DirectorySearch::State {
  std::unique_ptr<DIR, DirCloser> dir;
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
  state_->dir.reset(::opendir(native->c_str()));
  state_->folder = *native + "/";
  state_->mask = CodePoints(pattern);
}

DirectorySearch::~DirectorySearch() = default;

std::optional<DirectorySearch::Entry> DirectorySearch::Next() {
  if (!state_->dir) return std::nullopt;
  while (const dirent* entry = ::readdir(state_->dir.get())) {
    std::u16string name = posix::FromNativeBytes(entry->d_name);
    if (!MatchesMask(state_->mask, CodePoints(name))) continue;
    std::string full = state_->folder + entry->d_name;
    struct stat st {};
    // A dangling link is reported as what it is itself.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    return Entry{std::move(name), AttributesOf(st, XattrBitsOfPath(full))};
  }
  state_->dir.reset();  // the search has ended
  return std::nullopt;
}

void InjectFileFault(FileFault fault, int times) {
  std::lock_guard lock(faultMutex);
  armedFault = times > 0 ? fault : FileFault::kNone;
  armedTimes = fault == FileFault::kNone ? 0 : times;
}

}  // namespace plat
