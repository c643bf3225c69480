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

// Converted straight between the caller's buffers (wchar_t is 16 bits here): the text
// may be a password, and an intermediate copy would be freed unwiped.
const wchar_t* WideData(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

std::u16string ToUtf16(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = ApiLength(bytes.size());
  const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string text(static_cast<std::size_t>(needed), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(text.data()),
                      needed);
  return text;
}

// usedDefault, when given, learns whether a character became the default character
// (CP_UTF8 takes none).
void FromUtf16(UINT codePage, DWORD flags, std::u16string_view text, std::string& bytes,
               BOOL* usedDefault = nullptr) {
  bytes.clear();
  if (text.empty()) return;
  const int length = ApiLength(text.size());
  const int needed =
      WideCharToMultiByte(codePage, flags, WideData(text), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  bytes.resize(static_cast<std::size_t>(needed));
  WideCharToMultiByte(codePage, flags, WideData(text), length, bytes.data(), needed, nullptr,
                      usedDefault);
}

}  // namespace

// No best-fit mapping: a character the code page lacks becomes the default '?' rather
// than a look-alike, so a credential never turns silently into a different one.
std::string UnicodeToAnsi(std::u16string_view text) {
  std::string bytes;
  FromUtf16(CP_ACP, WC_NO_BEST_FIT_CHARS, text, bytes);
  return bytes;
}

bool TryUnicodeToAnsi(std::u16string_view text, std::string& bytes) {
  BOOL usedDefault = FALSE;
  FromUtf16(CP_ACP, WC_NO_BEST_FIT_CHARS, text, bytes, &usedDefault);
  return !usedDefault && (bytes.size() > 0) == (text.size() > 0);
}

std::u16string AnsiToUnicode(std::string_view bytes) {
  return ToUtf16(CP_ACP, bytes);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string bytes;
  FromUtf16(CP_UTF8, 0, text, bytes);
  return bytes;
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
