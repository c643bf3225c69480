#include "hint/entities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "common/mytool.h"
#include "platform/ascii.h"
#include "platform/utf16.h"

namespace {

constexpr std::array<TNamedEntity, 106> kNamedEntities{{
    {u"iexcl", 0x00A1},  {u"cent", 0x00A2},   {u"pound", 0x00A3},  {u"curren", 0x00A4},
    {u"yen", 0x00A5},    {u"brvbar", 0x00A6}, {u"sect", 0x00A7},   {u"uml", 0x00A8},
    {u"copy", 0x00A9},   {u"ordf", 0x00AA},   {u"laquo", 0x00AB},  {u"not", 0x00AC},
    {u"shy", 0x00AD},    {u"reg", 0x00AE},    {u"macr", 0x00AF},   {u"deg", 0x00B0},
    {u"plusmn", 0x00B1}, {u"sup2", 0x00B2},   {u"sup3", 0x00B3},   {u"acute", 0x00B4},
    {u"micro", 0x00B5},  {u"para", 0x00B6},   {u"middot", 0x00B7}, {u"cedil", 0x00B8},
    {u"sup1", 0x00B9},   {u"ordm", 0x00BA},   {u"raquo", 0x00BB},  {u"frac14", 0x00BC},
    {u"frac12", 0x00BD}, {u"frac34", 0x00BE}, {u"iquest", 0x00BF}, {u"Agrave", 0x00C0},
    {u"Aacute", 0x00C1}, {u"Acirc", 0x00C2},  {u"Atilde", 0x00C3}, {u"Auml", 0x00C4},
    {u"Aring", 0x00C5},  {u"AElig", 0x00C6},  {u"Ccedil", 0x00C7}, {u"Egrave", 0x00C8},
    {u"Eacute", 0x00C9}, {u"Ecirc", 0x00CA},  {u"Euml", 0x00CB},   {u"Igrave", 0x00CC},
    {u"Iacute", 0x00CD}, {u"Icirc", 0x00CE},  {u"Iuml", 0x00CF},   {u"ETH", 0x00D0},
    {u"Ntilde", 0x00D1}, {u"Ograve", 0x00D2}, {u"Oacute", 0x00D3}, {u"Ocirc", 0x00D4},
    {u"Otilde", 0x00D5}, {u"Ouml", 0x00D6},   {u"times", 0x00D7},  {u"Oslash", 0x00D8},
    {u"Ugrave", 0x00D9}, {u"Uacute", 0x00DA}, {u"Ucirc", 0x00DB},  {u"Uuml", 0x00DC},
    {u"Yacute", 0x00DD}, {u"THORN", 0x00DE},  {u"szlig", 0x00DF},  {u"agrave", 0x00E0},
    {u"aacute", 0x00E1}, {u"acirc", 0x00E2},  {u"atilde", 0x00E3}, {u"auml", 0x00E4},
    {u"aring", 0x00E5},  {u"aelig", 0x00E6},  {u"ccedil", 0x00E7}, {u"egrave", 0x00E8},
    {u"eacute", 0x00E9}, {u"ecirc", 0x00EA},  {u"euml", 0x00EB},   {u"igrave", 0x00EC},
    {u"iacute", 0x00ED}, {u"icirc", 0x00EE},  {u"iuml", 0x00EF},   {u"eth", 0x00F0},
    {u"ntilde", 0x00F1}, {u"ograve", 0x00F2}, {u"oacute", 0x00F3}, {u"ocirc", 0x00F4},
    {u"otilde", 0x00F5}, {u"ouml", 0x00F6},   {u"divide", 0x00F7}, {u"oslash", 0x00F8},
    {u"ugrave", 0x00F9}, {u"uacute", 0x00FA}, {u"ucirc", 0x00FB},  {u"uuml", 0x00FC},
    {u"yacute", 0x00FD}, {u"thorn", 0x00FE},  {u"yuml", 0x00FF},   {u"apos", 0x0027},
    {u"bull", 0x2022},   {u"euro", 0x20AC},   {u"ndash", 0x2013},  {u"mdash", 0x2014},
    {u"OElig", 0x0152},  {u"oelig", 0x0153},  {u"Yuml", 0x0178},   {u"trade", 0x2122},
    {u"rsquo", 0x2019},  {u"thinsp", 0x0020},
}};

// Characters beyond the text read as blanks, which match no name and no digit: the
// look-ahead of a reference near the end never reads past the text.
constexpr char16_t kBeyondText = u' ';

char16_t At(std::u16string_view text, std::size_t index) {
  return index < text.size() ? text[index] : kBeyondText;
}

constexpr bool IsDecimalDigit(char16_t ch) {
  return ch >= u'0' && ch <= u'9';
}

constexpr bool IsHexDigit(char16_t ch) {
  return plat::AsciiHexDigitValue(ch).has_value();
}

// True for the characters a reference may never produce through DecodeEntities, and
// the only ones DecodeMarkupEntities produces from a numeric reference.
constexpr bool IsMarkupCharacter(std::int32_t value) {
  return value == u'<' || value == u'>' || value == u'&' || value == u'"';
}

const std::array<TNamedEntity, 106>& EntitiesByName() {
  static const std::array<TNamedEntity, 106> sorted = [] {
    std::array<TNamedEntity, 106> table = kNamedEntities;
    std::ranges::sort(table, {}, &TNamedEntity::Name);
    return table;
  }();
  return sorted;
}

std::optional<char16_t> FindNamedEntity(std::u16string_view name) {
  const auto& table = EntitiesByName();
  const auto found = std::ranges::lower_bound(table, name, {}, &TNamedEntity::Name);
  if (found == table.end() || found->Name() != name) return std::nullopt;
  return found->Character;
}

// A numeric reference's digits as read from its window.
struct TNumericScan {
  bool Valid = true;
  std::u16string Digits;
  std::size_t Stop = 0;  // the ";", or the first position after the window
};

// Scans [first, last] (last clamped to the text) for digits accepted by isDigit up to
// a ";"; any other character makes the reference invalid.
template <typename IsDigit>
TNumericScan ScanDigits(std::u16string_view text, std::size_t first, std::size_t last,
                        std::size_t stopWhenFull, IsDigit isDigit) {
  TNumericScan scan;
  scan.Stop = stopWhenFull;
  for (std::size_t i = first; i <= last; ++i) {
    const char16_t ch = At(text, i);
    if (ch == u';') {
      scan.Stop = i;
      return scan;
    }
    if (!isDigit(ch)) {
      scan.Valid = false;
      return scan;
    }
    scan.Digits.push_back(ch);
  }
  return scan;
}

// Values above U+FFFF become a surrogate pair; values beyond Unicode's last code
// point, which six hexadecimal or seven decimal digits can reach, become U+FFFD.
void AppendCodePoint(std::u16string& out, std::uint32_t value) {
  constexpr std::uint32_t kLastCodePoint = 0x10FFFF;
  constexpr char16_t kReplacementCharacter = u'\uFFFD';
  if (value <= kLastCodePoint) {
    plat::AppendUtf16(out, value);
  } else {
    out.push_back(kReplacementCharacter);
  }
}

// The numeric reference at the ampersand a of DecodeEntities. Appends its character
// (or nothing for U+FEFF) and returns the position to resume at, or returns nothing
// when the reference is not decoded.
//
// The reference is read wherever it stands: one that begins among the last eight
// characters of the text is decoded like any other when its ";" is there. A window
// that runs past the end of the text without a ";" reads blanks and is invalid.
std::optional<std::size_t> DecodeNumeric(std::u16string_view text, std::size_t a,
                                         std::u16string& out) {
  constexpr std::size_t kWindowEnd = 8;  // last digit position after the ampersand
  const bool hex = plat::AsciiLower(At(text, a + 2)) == u'x';
  const TNumericScan scan =
      hex ? ScanDigits(text, a + 3, a + kWindowEnd, a + kWindowEnd + 1, IsHexDigit)
          : ScanDigits(text, a + 2, a + kWindowEnd, a + kWindowEnd + 1, IsDecimalDigit);
  if (!scan.Valid) return std::nullopt;
  // At most six hexadecimal or seven decimal digits: the value always fits.
  std::int32_t value =
      hex && !scan.Digits.empty() ? HexToInt(scan.Digits) : IntFromText(scan.Digits, 0);
  constexpr std::int32_t kFirstPrintable = 32;
  if (value < kFirstPrintable || IsMarkupCharacter(value)) return std::nullopt;
  constexpr std::int32_t kNoBreakSpace = 160;
  constexpr std::uint32_t kByteOrderMark = 0xFEFF;
  if (value == kNoBreakSpace) value = u' ';
  const std::uint32_t character = Cp1252ToUnicode(static_cast<std::uint32_t>(value));
  if (character != kByteOrderMark) AppendCodePoint(out, character);
  return scan.Stop + 1;
}

// The first "&" at or after from, or npos. Plain text is the common case, so the search
// runs over the bytes with memchr and checks each byte 0x26 it meets: the low byte of
// "&", or a byte of some other character.
std::size_t FindAmpersand(std::u16string_view text, std::size_t from) {
  if (from >= text.size()) return std::u16string_view::npos;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t byteCount = text.size() * sizeof(char16_t);
  std::size_t offset = from * sizeof(char16_t);
  while (offset < byteCount) {
    const void* found = std::memchr(bytes + offset, '&', byteCount - offset);
    if (!found) break;
    const auto byte = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
    const std::size_t unit = byte / sizeof(char16_t);
    if (text[unit] == u'&') return unit;
    offset = byte + 1;
  }
  return std::u16string_view::npos;
}

// The text with each reference decodeAt decodes replaced. decodeAt(a, out) is handed
// each "&" in turn; it appends what the reference there stands for and returns where
// to resume, or returns nothing and appends nothing: then the "&" is kept as it is.
template <typename DecodeAt>
std::u16string DecodeReferences(std::u16string_view text, DecodeAt decodeAt) {
  if (FindAmpersand(text, 0) == std::u16string_view::npos) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  std::size_t r = 0;
  while (r < text.size()) {
    const std::size_t a = FindAmpersand(text, r);
    out.append(text.substr(r, a - r));
    if (a == std::u16string_view::npos) break;
    if (const std::optional<std::size_t> resume = decodeAt(a, out)) {
      r = *resume;
    } else {
      out.push_back(u'&');
      r = a + 1;
    }
  }
  return out;
}

}  // namespace

std::uint32_t Cp1252ToUnicode(std::uint32_t value) {
  // Code page 1252 bytes 130 ... 159; 0 marks a value returned unchanged.
  static constexpr std::array<char16_t, 30> kHighControls{
      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
      0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178};
  constexpr std::uint32_t kFirst = 130;
  if (value < kFirst || value >= kFirst + kHighControls.size()) return value;
  const char16_t mapped = kHighControls[value - kFirst];
  return mapped != 0 ? mapped : value;
}

std::span<const TNamedEntity> NamedEntityTable() {
  return kNamedEntities;
}

bool DecodeNamedEntity(std::u16string_view text, std::size_t& position, std::u16string& decoded) {
  const std::size_t nameStart = position + 1;
  // No name is longer: a reference reads at most this many letters and its ";".
  for (std::size_t length = 1; length <= TNamedEntity::kMaxNameLength; ++length) {
    if (At(text, nameStart + length) != u';') continue;
    const std::optional<char16_t> character = FindNamedEntity(text.substr(nameStart, length));
    if (!character) return false;
    decoded.assign(1, *character);
    position = nameStart + length + 1;
    return true;
  }
  return false;
}

std::u16string DecodeEntities(std::u16string_view text, TEntityForms forms) {
  std::u16string named;
  return DecodeReferences(text, [&](std::size_t a, std::u16string& out) {
    std::size_t position = a;
    if (DecodeNamedEntity(text, position, named)) {
      out += named;
      return std::optional(position);
    }
    if (forms.Nbsp && text.substr(a + 1, 5) == u"nbsp;") {
      out.push_back(u' ');
      return std::optional(a + 6);
    }
    if (forms.Numeric && At(text, a + 1) == u'#') return DecodeNumeric(text, a, out);
    return std::optional<std::size_t>();
  });
}

std::u16string DecodeMarkupEntities(std::u16string_view text) {
  struct TMarkupName {
    std::u16string_view Reference;
    char16_t Character;
  };
  static constexpr std::array<TMarkupName, 4> kMarkupNames{
      {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}}};
  constexpr std::size_t kMaxDigits = 5;

  return DecodeReferences(text, [&](std::size_t a, std::u16string& out) {
    const auto name = std::ranges::find_if(kMarkupNames, [&](const TMarkupName& candidate) {
      return plat::EqualsIgnoreAsciiCase(text.substr(a, candidate.Reference.size()),
                                         candidate.Reference);
    });
    if (name != kMarkupNames.end()) {
      out.push_back(name->Character);
      return std::optional(a + name->Reference.size());
    }
    if (a + 2 < text.size() && text[a + 1] == u'#') {
      // The window is cut off at the end of the text, so a final "&#60" is complete.
      const std::size_t last = std::min(a + 1 + kMaxDigits, text.size() - 1);
      const TNumericScan scan = ScanDigits(text, a + 2, last, last + 1, IsDecimalDigit);
      const std::int32_t value = IntFromText(scan.Digits, 0);
      if (scan.Valid && IsMarkupCharacter(value)) {
        out.push_back(static_cast<char16_t>(value));
        return std::optional(scan.Stop + 1);
      }
    }
    return std::optional<std::size_t>();
  });
}
