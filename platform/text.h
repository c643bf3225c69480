// Text conversions between the program's UTF-16 strings and 8-bit strings.
//
// std::u16string is UTF-16; std::string holds bytes: text in the ANSI code page or
// UTF-8, as each caller says. On Windows these are MultiByteToWideChar and
// WideCharToMultiByte with the system's ANSI code page (GetACP) / CP_UTF8 and
// CompareStringA. The POSIX backend takes the ANSI code page from the locale: UTF-8
// (65001) where its codeset is UTF-8, with the rules Windows follows there; else
// Windows-1252, mapping the five bytes that code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) to U+0081 ... U+009D and back, so that every byte survives a round
// trip.
// Backends implement: every declaration here.
#pragma once

#include <string>
#include <string_view>

namespace plat {

inline constexpr unsigned kCodePageWindows1252 = 1252;
inline constexpr unsigned kCodePageUtf8 = 65001;

// The ANSI code page every conversion here uses (GetACP). On POSIX the locale's, read
// once from the environment as the C library reads it (LC_ALL, then LC_CTYPE, then
// LANG) without changing the process's locale: kCodePageUtf8 when its codeset is
// UTF-8, else kCodePageWindows1252.
unsigned AnsiCodePage();

// UTF-16 to the ANSI code page; a character the code page lacks (a surrogate pair
// counting as one character, a lone surrogate as one too) becomes '?'.
std::string UnicodeToAnsi(std::u16string_view text);
// The same into `bytes`; false when a character the code page lacks became '?', so the
// bytes do not stand for the text.
bool TryUnicodeToAnsi(std::u16string_view text, std::string& bytes);
// The ANSI code page to UTF-16. In Windows-1252 every byte maps to one character; in
// UTF-8 each maximal invalid byte sequence becomes one U+FFFD.
std::u16string AnsiToUnicode(std::string_view bytes);
// Bytes that need not be text in the ANSI code page (scrambled ones) as characters that
// a reader turns back into the same bytes: on Windows as AnsiToUnicode, the reader
// converting through the same code page; on POSIX through Windows-1252 whatever the
// code page, where every byte is one character.
std::u16string OpaqueBytesToUnicode(std::string_view bytes);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; each maximal invalid byte sequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view bytes);

// CompareStringA(LOCALE_USER_DEFAULT, ignoreCase ? NORM_IGNORECASE : 0, ...) - 2:
// -1, 0 or 1 for less, equal or greater; -2 when the comparison fails.
// Both texts are compared with their explicit lengths (NUL bytes included).
// The POSIX stand-in orders by unsigned byte value (in UTF-8 the order of the code
// points) after folding the case of the code page's letters when ignoreCase is set: in
// Windows-1252 A-Z, the accented capitals and the four capitals of 0x80..0x9F, in UTF-8
// A-Z only; a text that is a prefix of the other sorts first; it never fails.
int CompareAnsi(std::string_view left, std::string_view right, bool ignoreCase);

// Whether the byte leads a double-byte character in the ANSI code page (never on
// POSIX: Windows-1252 is single-byte, and no byte leads one in UTF-8).
bool IsAnsiLeadByte(char byte);

}  // namespace plat
