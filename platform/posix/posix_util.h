// Helpers shared by the POSIX backend files; not part of the platform interface.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace plat::posix {

// The UTF-8 file name for a program path, or nothing when the path holds a NUL or a
// lone surrogate: those would name a different file than the one asked for.
inline std::optional<std::string> NativePath(std::u16string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    char16_t ch = path[i];
    if (ch == 0) return std::nullopt;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      ++i;
    } else if (ch >= 0xDC00 && ch <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return Utf16ToUtf8(path);
}

// Owns a file descriptor.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace plat::posix
