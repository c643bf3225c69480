// Text as the Wine test helpers read it from windows and hand it on: UTF-16 from the
// window system, UTF-8 to the shell.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

inline std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

inline std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

inline std::wstring WindowText(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

// Empty for no window.
inline std::wstring ClassOf(HWND window) {
  wchar_t buffer[256] = {};
  if (window != nullptr) GetClassNameW(window, buffer, 256);
  return buffer;
}

// For EnumChildWindows over a message box, `data` pointing to a std::wstring: takes the
// text of the static control that carries the message (the icon's static has none).
inline BOOL CALLBACK ReadStaticText(HWND child, LPARAM data) {
  if (ClassOf(child) == L"Static" && !WindowText(child).empty()) {
    *reinterpret_cast<std::wstring*>(data) = WindowText(child);
  }
  return TRUE;
}
