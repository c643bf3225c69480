// Decoding of HTML-style character references in the words of markup text.
//
// Positions are 0-based indexes into UTF-16 text. The decoders never fail: whatever is
// not a reference they decode is copied unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// 130-159 to the code point Windows code page 1252 gives that byte; 142 and 158, the
// undefined 141, 143, 144 and 157, and every other value are returned unchanged.
std::uint32_t Cp1252ToUnicode(std::uint32_t value);

// The name's letters are held in the entry, not pointed to: a table of entries then holds
// no address for the loader to relocate, so it stays in read-only data that a run which
// decodes nothing never touches, instead of pages written at every start.
struct TNamedEntity {
  static constexpr std::size_t kMaxNameLength = 6;

  consteval TNamedEntity(std::u16string_view name, char16_t character)
      : Length(static_cast<std::uint8_t>(name.size())), Character(character) {
    if (name.size() > kMaxNameLength) throw "name longer than kMaxNameLength";
    name.copy(Letters, name.size());
  }
  constexpr std::u16string_view Name() const { return {Letters, Length}; }

  char16_t Letters[kMaxNameLength]{};
  std::uint8_t Length;
  char16_t Character;
};

// The 106 names DecodeNamedEntity knows: the HTML 4 Latin-1 set without nbsp, and
// apos, bull, euro, ndash, mdash, OElig, oelig, Yuml, trade, rsquo and thinsp (a plain
// blank).
std::span<const TNamedEntity> NamedEntityTable();

// position designates an ampersand in text. When a known name follows it directly,
// case-sensitively, and is ended by ";", decoded receives its character, position
// moves past the ";" and the result is true; otherwise both are left as they were.
// Reads at most seven characters after the ampersand and never past the text's end.
bool DecodeNamedEntity(std::u16string_view text, std::size_t& position, std::u16string& decoded);

// The references DecodeEntities decodes besides the named ones.
struct TEntityForms {
  bool Nbsp = false;     // "&nbsp;", as a plain blank
  bool Numeric = false;  // decimal and hexadecimal numeric references
};
inline constexpr TEntityForms kEveryEntityForm{.Nbsp = true, .Numeric = true};

// Named references always, and the forms chosen. Never produces "<", ">", "&" or a
// double quote, and leaves "&lt;", "&gt;", "&amp;" and "&quot;" as they are.
std::u16string DecodeEntities(std::u16string_view text, TEntityForms forms);

// Only the four markup-significant references, in any letter case, and decimal
// numeric references (at most five digits) to those four characters.
std::u16string DecodeMarkupEntities(std::u16string_view text);
