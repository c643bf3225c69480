#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/posix_util.h"
#include "platform/streams.h"

namespace plat {

// A shared read lock stands in for "others may read, nobody may write": it conflicts
// with the write lock of every exclusive creator (see ExclusiveFile).
std::optional<DenyWritersFile> DenyWritersFile::Open(std::u16string_view fileName) {
  auto native = posix::NativePath(fileName);
  if (!native) return std::nullopt;
  posix::UniqueFd fd(::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) return std::nullopt;
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd.Get(), F_OFD_SETLK, &lock) != 0) return std::nullopt;
  return DenyWritersFile(fd.Release());
}

DenyWritersFile::DenyWritersFile(DenyWritersFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

DenyWritersFile& DenyWritersFile::operator=(DenyWritersFile&& other) noexcept {
  if (this != &other) {
    posix::UniqueFd previous(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

DenyWritersFile::~DenyWritersFile() {
  posix::UniqueFd owned(static_cast<int>(handle_));
}

std::optional<std::string> DenyWritersFile::ReadToEnd() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(static_cast<int>(handle_), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;  // a folder, or a read error
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace plat
