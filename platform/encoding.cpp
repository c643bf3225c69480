/*
 * Converts UTF-16 text to and from bytes behind the TEncoding interface. The ANSI and UTF-8
 * classes delegate to the converters of platform/text.h, while UTF-16LE is packed and unpacked
 * here. The classes hold no state, so one shared instance of each serves every caller.
 */
#include "platform/encoding.h"

#include "platform/text.h"

namespace plat {
namespace {

class AnsiEncoding final : public TEncoding {
 public:
  std::string_view Preamble() const override { return {}; }
  std::string GetBytes(std::u16string_view text) const override { return UnicodeToAnsi(text); }
  std::u16string GetString(std::string_view bytes) const override { return AnsiToUnicode(bytes); }
};

class Utf8Encoding final : public TEncoding {
 public:
  std::string_view Preamble() const override { return "\xEF\xBB\xBF"; }
  std::string GetBytes(std::u16string_view text) const override { return Utf16ToUtf8(text); }
  std::u16string GetString(std::string_view bytes) const override { return Utf8ToUtf16(bytes); }
};

class Utf16LeEncoding final : public TEncoding {
 public:
  std::string_view Preamble() const override { return "\xFF\xFE"; }
  // Adds no preamble; a caller that wants the mark writes Preamble() first. Surrogates pass
  // through unchecked, unit by unit.
  std::string GetBytes(std::u16string_view text) const override {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
      // Low byte first whatever the machine's byte order: U+20AC becomes AC 20.
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  }
  // An odd last byte cannot form a unit; it becomes U+FFFD rather than vanishing.
  std::u16string GetString(std::string_view bytes) const override {
    std::u16string text;
    text.reserve(bytes.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
      // Without the unsigned casts, a byte from 0x80 up would sign-extend where char is signed and
      // overwrite the other half. A leading FF FE stays in the text as U+FEFF.
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    if (i < bytes.size()) text += u'\uFFFD';
    return text;
  }
};

}  // namespace

const TEncoding& TEncoding::Ansi() {
  // Built on the first call, once even if threads race.
  static const AnsiEncoding encoding;
  return encoding;
}

const TEncoding& TEncoding::UTF8() {
  static const Utf8Encoding encoding;
  return encoding;
}

const TEncoding& TEncoding::Unicode() {
  static const Utf16LeEncoding encoding;
  return encoding;
}

}  // namespace plat
