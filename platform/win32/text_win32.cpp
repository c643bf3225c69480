#include <climits>
#include <stdexcept>

#include "platform/memory.h"
#include "platform/text.h"
#include "platform/utf16.h"
#include "platform/win32/testing.h"
#include "platform/win32/windows_win32.h"

namespace plat {
namespace {

// The system's conversion calls, unless a test records them.
WideCharToMultiByteCall toBytesCall = &::WideCharToMultiByte;
MultiByteToWideCharCall toTextCall = &::MultiByteToWideChar;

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
  const int needed = toTextCall(codePage, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string text(static_cast<std::size_t>(needed), u'\0');
  const int converted = toTextCall(codePage, 0, bytes.data(), length,
                                   reinterpret_cast<wchar_t*>(text.data()), needed);
  if (converted != needed) {
    // Failed (or came out otherwise than measured): nothing, and nothing half-made kept.
    SecureWipe(text);
    return {};
  }
  return text;
}

// usedDefault, when given, learns whether a character became the default character.
// Empty when either call fails or the second writes other than the first measured.
void FromUtf16(UINT codePage, DWORD flags, std::u16string_view text, std::string& bytes,
               BOOL* usedDefault = nullptr) {
  bytes.clear();
  if (text.empty()) return;
  const int length = ApiLength(text.size());
  const int needed =
      toBytesCall(codePage, flags, WideData(text), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return;
  bytes.resize(static_cast<std::size_t>(needed));
  const int converted = toBytesCall(codePage, flags, WideData(text), length, bytes.data(), needed,
                                    nullptr, usedDefault);
  if (converted != needed) SecureWipe(bytes);  // wiped and emptied: the text may be a password
}

// The code pages whose conversion from UTF-16 takes no flag and no used-default pointer:
// WideCharToMultiByte fails when given either (UTF-8 and GB18030 take
// WC_ERR_INVALID_CHARS at most; ISO-2022, ISCII, UTF-7 and Symbol nothing at all).
bool TakesNoConversionFlags(UINT codePage) {
  switch (codePage) {
    case 42:
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 54936:
    case CP_UTF7:
    case CP_UTF8:
      return true;
    default:
      return codePage >= 57002 && codePage <= 57011;
  }
}

bool NonEmptyAlike(std::u16string_view text, const std::string& bytes) {
  return text.empty() == bytes.empty();
}

// Whether the bytes stand for exactly the text: converted back, they give it again.
bool ConvertsBack(UINT codePage, std::string_view bytes, std::u16string_view text) {
  const Wiped<std::u16string> back(ToUtf16(codePage, bytes));
  return *back == text;
}

// Where the flags are refused, a character the code page lacks may become a look-alike
// (best fit) or the default character without a word: only converting back tells.
bool ConvertExactly(UINT codePage, std::u16string_view text, std::string& bytes) {
  if (!TakesNoConversionFlags(codePage)) {
    BOOL usedDefault = FALSE;
    FromUtf16(codePage, WC_NO_BEST_FIT_CHARS, text, bytes, &usedDefault);
    return !usedDefault && NonEmptyAlike(text, bytes);
  }
  FromUtf16(codePage, 0, text, bytes);
  return NonEmptyAlike(text, bytes) && ConvertsBack(codePage, bytes, text);
}

// Character by character, each one the code page does not hold exactly becoming '?'.
// (Each piece of a stateful code page ends in its initial state, so the pieces join.)
// Room for the longest pieces is made at once: a buffer outgrown would be freed unwiped.
constexpr std::size_t kMostBytesPerUnit = 8;  // an ISO-2022 character with both escapes

std::string ConvertWithDefaults(UINT codePage, std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * kMostBytesPerUnit);
  Wiped<std::string> piece;
  while (!text.empty()) {
    // A surrogate pair is one character.
    const std::u16string_view character = text.substr(0, DecodeUtf16At(text, 0).length);
    bytes += ConvertExactly(codePage, character, *piece) ? *piece : std::string("?");
    text.remove_prefix(character.size());
  }
  return bytes;
}

}  // namespace

void SetConversionCallsForTests(WideCharToMultiByteCall toBytes, MultiByteToWideCharCall toText) {
  toBytesCall = toBytes ? toBytes : &::WideCharToMultiByte;
  toTextCall = toText ? toText : &::MultiByteToWideChar;
}

// No best-fit mapping: a character the code page lacks becomes the default '?' rather
// than a look-alike, so a credential never turns silently into a different one. Where
// the flag is refused, or the conversion of the whole text failed, each character that
// does not convert back to itself becomes '?': a text never comes out empty.
std::string UnicodeToCodePage(std::u16string_view text, unsigned codePage) {
  std::string bytes;
  if (!TakesNoConversionFlags(codePage)) {
    FromUtf16(codePage, WC_NO_BEST_FIT_CHARS, text, bytes);
    if (NonEmptyAlike(text, bytes)) return bytes;
    bytes = ConvertWithDefaults(codePage, text);
  } else if (!ConvertExactly(codePage, text, bytes)) {
    SecureWipe(bytes);
    bytes = ConvertWithDefaults(codePage, text);
  }
  return bytes;
}

bool TryUnicodeToCodePage(std::u16string_view text, std::string& bytes, unsigned codePage) {
  return ConvertExactly(codePage, text, bytes);
}

unsigned AnsiCodePage() {
  return GetACP();
}

std::string UnicodeToAnsi(std::u16string_view text) {
  return UnicodeToCodePage(text, AnsiCodePage());
}

bool TryUnicodeToAnsi(std::u16string_view text, std::string& bytes) {
  return TryUnicodeToCodePage(text, bytes, AnsiCodePage());
}

std::u16string AnsiToUnicode(std::string_view bytes) {
  return ToUtf16(AnsiCodePage(), bytes);
}

// The host decodes the result file through the same code page (the path the system
// always took): other bytes would break the values that work today.
std::u16string OpaqueBytesToUnicode(std::string_view bytes) {
  return AnsiToUnicode(bytes);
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
