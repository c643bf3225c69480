// Helpers shared by the POSIX backend files; not part of the platform interface.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace plat::posix {

// Bytes from the system (arguments, the program's path, directory entries) as UTF-16:
// UTF-8 where they are UTF-8, and each byte of a sequence that is not as the lone
// surrogate U+DC80 ... U+DCFF of its value, so that NativePath gives the same bytes back.
std::u16string FromNativeBytes(std::string_view bytes);

// The file name for a program path: UTF-8, with each escape of FromNativeBytes turned
// back into its byte. Nothing when the path holds a NUL or another lone surrogate: those
// would name a different file than the one asked for.
std::optional<std::string> NativePath(std::u16string_view path);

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
