// Helpers shared by the Windows backend files: the program's UTF-16 strings as the
// wide-character strings of the Windows API (wchar_t is 16 bits there), and the
// owners of a kernel handle and of a GDI object.
#pragma once

#include "platform/win32/windows_win32.h"

#include <string>
#include <string_view>

#include "platform/unique_resource.h"

namespace plat::win32 {

// A NUL-terminated copy for API calls that take a wide C string.
inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(text, text + length);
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
