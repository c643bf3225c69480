// Helpers shared by the Windows backend files: the program's UTF-16 strings as the
// wide-character strings of the Windows API (wchar_t is 16 bits there), and the
// owners of a kernel handle and of a GDI object.
#pragma once

#include "platform/win32/windows_win32.h"

#include <string>
#include <string_view>

namespace plat::win32 {

// A NUL-terminated copy for API calls that take a wide C string.
inline std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(text, text + length);
}

// Owns a kernel handle from CreateFileW and the like; closes it on every path.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  // Closes the handle now; false when closing fails.
  bool Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    bool closed = true;
    if (Valid()) closed = CloseHandle(handle_) != 0;
    handle_ = handle;
    return closed;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Owns a GDI object (font, brush); deletes it on every path.
class UniqueGdiObject {
 public:
  UniqueGdiObject() = default;
  explicit UniqueGdiObject(HGDIOBJ object) : object_(object) {}
  UniqueGdiObject(UniqueGdiObject&& other) noexcept : object_(other.object_) {
    other.object_ = nullptr;
  }
  UniqueGdiObject& operator=(UniqueGdiObject&&) = delete;
  UniqueGdiObject(const UniqueGdiObject&) = delete;
  UniqueGdiObject& operator=(const UniqueGdiObject&) = delete;
  ~UniqueGdiObject() { Reset(); }
  void Reset(HGDIOBJ object = nullptr) {
    if (object_ != nullptr) DeleteObject(object_);
    object_ = object;
  }
  HGDIOBJ Get() const { return object_; }

 private:
  HGDIOBJ object_ = nullptr;
};

}  // namespace plat::win32
