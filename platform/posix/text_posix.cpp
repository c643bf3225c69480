// Text conversions of the POSIX backend: the locale's ANSI code page (UTF-8 or
// Windows-1252), UTF-8 by hand, and a deterministic stand-in for CompareStringA.
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/ascii.h"
#include "platform/posix/posix_util.h"
#include "platform/posix/testing.h"
#include "platform/seams.h"
#include "platform/text.h"
#include "platform/unique_resource.h"
#include "platform/utf16.h"

namespace plat {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;
constexpr char kAnsiDefaultChar = '?';

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to
// the C1 control of the same value, as Windows does, so that every byte round-trips.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char16_t AnsiByteToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;  // ASCII and 0xA0..0xFF are Latin-1
}

// The byte for one UTF-16 unit, or the default character when the code page lacks it.
char UnicodeToAnsiByte(char16_t ch) {
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<char>(ch);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] == ch) return static_cast<char>(0x80 + i);
  }
  return kAnsiDefaultChar;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Case folding of Windows-1252's letters: A-Z, the accented capitals 0xC0..0xDE (not
// the multiplication sign 0xD7), and the four capitals among 0x80..0x9F.
unsigned char FoldWindows1252Case(unsigned char byte) {
  if (IsAsciiUpper(byte)) return AsciiLower(byte);
  if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return byte + 0x20;
  switch (byte) {
    case 0x8A:
      return 0x9A;  // S caron
    case 0x8C:
      return 0x9C;  // OE
    case 0x8E:
      return 0x9E;  // Z caron
    case 0x9F:
      return 0xFF;  // Y diaeresis
    default:
      return byte;
  }
}

// In UTF-8 only A-Z: a byte above 0x7F is part of a longer character there.
unsigned char FoldUtf8Case(unsigned char byte) {
  return IsAsciiUpper(byte) ? AsciiLower(byte) : byte;
}

// Windows-1252: one byte for each character, '?' for one the code page lacks.
bool TryUnicodeToWindows1252(std::u16string_view text, std::string& bytes) {
  bytes.reserve(text.size());  // never grown: the text may be a password
  bool exact = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A surrogate pair is one character the code page lacks: one default character.
    if (DecodeUtf16At(text, i).length == 2) ++i;
    const char byte = UnicodeToAnsiByte(text[i]);
    exact = exact && (byte != kAnsiDefaultChar || text[i] == kAnsiDefaultChar);
    bytes += byte;
  }
  return exact;
}

std::u16string Windows1252ToUnicode(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char byte : bytes) out += AnsiByteToUnicode(static_cast<unsigned char>(byte));
  return out;
}

// UTF-8 as the ANSI code page (65001): a lone surrogate, which UTF-8 cannot hold, is a
// character the code page lacks and becomes '?', as on Windows.
constexpr std::size_t kMostUtf8BytesPerUnit = 3;  // a pair's four bytes take two units

bool TryUnicodeToUtf8CodePage(std::u16string_view text, std::string& bytes) {
  bytes.reserve(text.size() * kMostUtf8BytesPerUnit);  // never grown, as above
  bool exact = true;
  for (std::size_t i = 0; i < text.size();) {
    const Utf16Character character = DecodeUtf16At(text, i);
    i += character.length;
    if (IsSurrogate(character.codePoint)) {
      exact = false;
      bytes += kAnsiDefaultChar;
    } else {
      AppendUtf8(bytes, character.codePoint);
    }
  }
  return exact;
}

struct LocaleClose : NullMeansNone<locale_t> {
  static bool Close(locale_t locale) {
    freelocale(locale);
    return true;
  }
};

}  // namespace

// Read through a locale object of its own rather than setlocale: the process's locale
// stays "C" for the libraries it loads, and the reading is safe beside other threads
// (a loaded library reads it on its first conversion).
unsigned LocaleAnsiCodePage() {
  const UniqueResource<LocaleClose> locale(newlocale(LC_CTYPE_MASK, "", locale_t{}));
  if (!locale.Valid()) return kCodePageWindows1252;  // a locale the system does not have
  const char* codeset = nl_langinfo_l(CODESET, locale.Get());
  return std::strcmp(codeset, "UTF-8") == 0 ? kCodePageUtf8 : kCodePageWindows1252;
}

unsigned AnsiCodePage() {
  static const unsigned localeCodePage = LocaleAnsiCodePage();
  const unsigned pinned = AnsiCodePageForTests();
  return pinned != 0 ? pinned : localeCodePage;
}

std::string UnicodeToAnsi(std::u16string_view text) {
  std::string out;
  TryUnicodeToAnsi(text, out);
  return out;
}

bool TryUnicodeToAnsi(std::u16string_view text, std::string& bytes) {
  bytes.clear();
  return AnsiCodePage() == kCodePageUtf8 ? TryUnicodeToUtf8CodePage(text, bytes)
                                         : TryUnicodeToWindows1252(text, bytes);
}

std::u16string AnsiToUnicode(std::string_view bytes) {
  return AnsiCodePage() == kCodePageUtf8 ? Utf8ToUtf16(bytes) : Windows1252ToUnicode(bytes);
}

std::u16string OpaqueBytesToUnicode(std::string_view bytes) {
  return Windows1252ToUnicode(bytes);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf16Character character = DecodeUtf16At(text, i);
    i += character.length;
    // A surrogate left as a character is a lone one.
    AppendUtf8(out, IsSurrogate(character.codePoint) ? kReplacementCharacter : character.codePoint);
  }
  return out;
}

namespace {

// Decodes UTF-8, handing each maximal ill-formed subsequence to onInvalid.
template <typename OnInvalid>
std::u16string DecodeUtf8(std::string_view bytes, OnInvalid onInvalid) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t start = i;
    auto lead = static_cast<unsigned char>(bytes[i++]);
    if (lead < 0x80) {
      out += lead;
      continue;
    }
    int trailCount = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the first trail byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailCount = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailCount = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailCount = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      onInvalid(out, bytes.substr(start, 1));
      continue;
    }
    int taken = 0;
    while (taken < trailCount && i < bytes.size()) {
      auto trail = static_cast<unsigned char>(bytes[i]);
      if (trail < low || trail > high) break;
      cp = (cp << 6) | (trail & 0x3F);
      ++i;
      ++taken;
      low = 0x80;
      high = 0xBF;
    }
    if (taken == trailCount) {
      AppendUtf16(out, cp);
    } else {
      onInvalid(out, bytes.substr(start, i - start));
    }
  }
  return out;
}

// The escape of a byte that is not UTF-8: U+DC80 ... U+DCFF (ASCII is always valid).
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

}  // namespace

// Each maximal ill-formed subsequence becomes one U+FFFD (the Unicode recommendation
// that Windows also follows).
std::u16string Utf8ToUtf16(std::string_view bytes) {
  return DecodeUtf8(bytes,
                    [](std::u16string& out, std::string_view) { out += kReplacementCharacter; });
}

namespace posix {

std::u16string FromNativeBytes(std::string_view bytes) {
  return DecodeUtf8(bytes, [](std::u16string& out, std::string_view invalid) {
    for (char byte : invalid)
      out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(byte));
  });
}

std::optional<std::string> NativePath(std::u16string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  std::size_t plain = 0;  // start of the text not yet converted
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char16_t ch = path[i];
    if (ch == 0) return std::nullopt;
    if (DecodeUtf16At(path, i).length == 2) {
      ++i;
    } else if (ch >= kFirstEscape && ch <= kLastEscape) {
      bytes += Utf16ToUtf8(path.substr(plain, i - plain));
      bytes += static_cast<char>(ch - kEscapeBase);
      plain = i + 1;
    } else if (IsSurrogate(ch)) {
      return std::nullopt;
    }
  }
  bytes += Utf16ToUtf8(path.substr(plain));
  return bytes;
}

}  // namespace posix

// Byte order after folding the case of the code page's letters: deterministic and
// independent of any collation, unlike the linguistic order of CompareStringA. A text
// that is a prefix of the other sorts first. The comparison cannot fail.
int CompareAnsi(std::string_view left, std::string_view right, bool ignoreCase) {
  const auto fold = AnsiCodePage() == kCodePageUtf8 ? FoldUtf8Case : FoldWindows1252Case;
  std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto a = static_cast<unsigned char>(left[i]);
    auto b = static_cast<unsigned char>(right[i]);
    if (ignoreCase) {
      a = fold(a);
      b = fold(b);
    }
    if (a != b) return a < b ? -1 : 1;
  }
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

bool IsAnsiLeadByte(char) {
  return false;
}

}  // namespace plat
