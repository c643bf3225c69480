#include <climits>
#include <stdexcept>

#include "platform/text.h"
#include "platform/win32/windows_win32.h"

namespace plat {
namespace {

// The conversion calls take int lengths; longer texts are beyond any caller here.
int ApiLength(std::size_t length) {
  if (length > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long");
  return static_cast<int>(length);
}

// Some API calls reject a null pointer even with length 0.
const char* NonNull(std::string_view bytes) {
  return bytes.empty() ? "" : bytes.data();
}

std::u16string ToUtf16(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = ApiLength(bytes.size());
  const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), needed);
  return std::u16string(wide.begin(), wide.end());
}

std::string FromUtf16(UINT codePage, DWORD flags, std::u16string_view text) {
  if (text.empty()) return {};
  const std::wstring wide(text.begin(), text.end());
  const int length = ApiLength(wide.size());
  const int needed =
      WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
  return bytes;
}

}  // namespace

// No best-fit mapping: a character the code page lacks becomes the default '?' rather
// than a look-alike, so a credential never turns silently into a different one.
std::string UnicodeToAnsi(std::u16string_view text) {
  return FromUtf16(CP_ACP, WC_NO_BEST_FIT_CHARS, text);
}

std::u16string AnsiToUnicode(std::string_view bytes) {
  return ToUtf16(CP_ACP, bytes);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return FromUtf16(CP_UTF8, 0, text);
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  return ToUtf16(CP_UTF8, bytes);
}

int CompareAnsi(std::string_view left, std::string_view right, bool ignoreCase) {
  const int result =
      CompareStringA(LOCALE_USER_DEFAULT, ignoreCase ? NORM_IGNORECASE : 0, NonNull(left),
                     ApiLength(left.size()), NonNull(right), ApiLength(right.size()));
  return result == 0 ? -2 : result - 2;
}

bool IsAnsiLeadByte(char byte) {
  return IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
}

}  // namespace plat
