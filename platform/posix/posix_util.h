// Helpers shared by the POSIX backend files; not part of the platform interface.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/text.h"
#include "platform/unique_resource.h"

namespace plat::posix {

// Bytes from the system (arguments, the program's path, directory entries) as UTF-16:
// UTF-8 where they are UTF-8, and each byte of a sequence that is not as the lone
// surrogate U+DC80 ... U+DCFF of its value, so that NativePath gives the same bytes back.
std::u16string FromNativeBytes(std::string_view bytes);

// The file name for a program path: UTF-8, with each escape of FromNativeBytes turned
// back into its byte. Nothing when the path holds a NUL or another lone surrogate: those
// would name a different file than the one asked for.
std::optional<std::string> NativePath(std::u16string_view path);

// The failure an errno value stands for; a lock held by another opener is the caller's
// to tell (EAGAIN and EACCES say it there).
constexpr Failure FailureOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return {FailureKind::kNotFound, error};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return {FailureKind::kAccessDenied, error};
    case ETXTBSY:
    case EBUSY:
      return {FailureKind::kInUse, error};
    case ENAMETOOLONG:
      return {FailureKind::kBadName, error};
    case ENOSPC:
    case EDQUOT:
      return {FailureKind::kNoSpace, error};
    default:
      return {FailureKind::kOther, error};
  }
}

// The failure of the call that just set errno.
inline Failure LastFailure() {
  return FailureOf(errno);
}

// A path that NativePath refuses: it names no file.
constexpr Failure kBadPathFailure{FailureKind::kBadName, EINVAL};

// Closes a file descriptor; -1 is "none".
struct FdClose {
  using Handle = int;
  static Handle Empty() { return -1; }
  static bool Valid(Handle fd) { return fd >= 0; }
  static bool Close(Handle fd) { return ::close(fd) == 0; }
};
using UniqueFd = UniqueResource<FdClose>;

}  // namespace plat::posix
