// Helpers shared by the Windows backend files: the program's UTF-16 strings as the
// wide-character strings of the Windows API (wchar_t is 16 bits there), the failure a
// system error code stands for, and the owners of a kernel handle and of a GDI object.
#pragma once

#include "platform/win32/windows_win32.h"

#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/unique_resource.h"

namespace plat::win32 {

// A NUL-terminated copy for API calls that take a wide C string.
inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(text, text + length);
}

// The failure a system error code (GetLastError) stands for.
constexpr Failure FailureOf(DWORD error) {
  const int code = static_cast<int>(error);
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_MOD_NOT_FOUND:
      return {FailureKind::kNotFound, code};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return {FailureKind::kAccessDenied, code};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return {FailureKind::kInUse, code};
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return {FailureKind::kBadName, code};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {FailureKind::kNoSpace, code};
    default:
      return {FailureKind::kOther, code};
  }
}

// The failure of the call that just failed.
inline Failure LastFailure() {
  return FailureOf(GetLastError());
}

// Closes a kernel handle from CreateFileW and the like. Both INVALID_HANDLE_VALUE and
// null mean "none": the API answers either, depending on the call.
struct KernelHandleClose {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool Valid(Handle handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  static bool Close(Handle handle) { return CloseHandle(handle) != 0; }
};
using UniqueHandle = UniqueResource<KernelHandleClose>;

// Deletes a GDI object (font, brush).
struct GdiObjectClose : NullMeansNone<HGDIOBJ> {
  static bool Close(Handle object) { return DeleteObject(object) != 0; }
};
using UniqueGdiObject = UniqueResource<GdiObjectClose>;

}  // namespace plat::win32
