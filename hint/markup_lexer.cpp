#include "hint/markup_lexer.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "hint/entities.h"
#include "platform/ascii.h"

namespace {

// Indexed by kind, in the order of the enumeration.
constexpr std::array<std::u16string_view, 7> kTagNames = {u"a", u"b", u"br",        u"font",
                                                          u"i", u"u", u"background"};
constexpr std::array<std::u16string_view, 5> kAttributeNames = {u"color", u"name", u"href", u"size",
                                                                u"face"};

// The kind whose name equals the given one, A to Z folded, else the last kind, Other.
template <typename TKind, std::size_t N>
TKind KindByName(std::u16string_view name, const std::array<std::u16string_view, N>& names) {
  const auto found = std::ranges::find_if(names, [&](std::u16string_view kindName) {
    return plat::EqualsIgnoreAsciiCase(name, kindName);
  });
  return static_cast<TKind>(found - names.begin());
}

bool IsLineEnd(char16_t ch) {
  return ch == u'\r' || ch == u'\n';
}

// The characters read on their own, one set for each place the lexer can be; every other
// character, line ends aside, joins the text being read. Each set has one case per
// character in the switch that reads it.
constexpr std::u16string_view kTextStops = u" <";
constexpr std::u16string_view kTagStops = u">\" =/";
constexpr std::u16string_view kQuotedStops = u">\"";

// Where the run from `from` ends: at a line end or a character of `stops`.
std::size_t RunEnd(std::u16string_view text, std::size_t from, std::u16string_view stops) {
  while (from < text.size() && !IsLineEnd(text[from]) &&
         stops.find(text[from]) == std::u16string_view::npos)
    ++from;
  return from;
}

// A stop set that gained a character its switch does not read would corrupt the text
// read after it, so that is refused loudly.
[[noreturn]] void UnreadStop() {
  throw std::logic_error("markup lexer: a stop character without its case");
}

}  // namespace

TTagKind TagKind(std::u16string_view name) {
  static_assert(kTagNames.size() == static_cast<std::size_t>(TTagKind::Other));
  return KindByName<TTagKind>(name, kTagNames);
}

TAttributeKind AttributeKind(std::u16string_view name) {
  static_assert(kAttributeNames.size() == static_cast<std::size_t>(TAttributeKind::Other));
  return KindByName<TAttributeKind>(name, kAttributeNames);
}

bool StartsWithTag(std::u16string_view text) {
  const auto first = std::ranges::find_if_not(text, IsLineEnd);
  return first != text.end() && *first == u'<';
}

std::u16string StripQuotes(std::u16string_view value) {
  if (!value.empty() && value.front() == u'"') value.remove_prefix(1);
  if (!value.empty() && value.back() == u'"') value.remove_suffix(1);
  return std::u16string(value);
}

void TMarkupLexer::Read(std::u16string_view markup) {
  std::size_t next = 0;
  while (next < markup.size()) {
    // Most characters only join what is being read; a run of them goes in at once.
    const std::size_t runEnd = RunEnd(markup, next, Stops());
    Reading().append(markup.substr(next, runEnd - next));
    if (runEnd == markup.size()) break;
    const char16_t ch = markup[runEnd];
    next = runEnd + 1;
    if (IsLineEnd(ch)) continue;
    if (!inTag_) {
      ReadTextStop(ch);
    } else if (inQuotes_) {
      ReadQuotedStop(ch);
    } else {
      ReadTagStop(ch);
    }
  }
}

std::u16string_view TMarkupLexer::Stops() const {
  if (!inTag_) return kTextStops;
  return inQuotes_ ? kQuotedStops : kTagStops;
}

std::u16string& TMarkupLexer::Reading() {
  if (!inTag_) return word_;
  if (readingValue_) return value_;
  return readingName_ ? attributeName_ : tagName_;
}

void TMarkupLexer::Finish() {
  if (!word_.empty()) FlushWord();
}

void TMarkupLexer::ReadTextStop(char16_t ch) {
  switch (ch) {
    case u' ':
      word_.push_back(ch);  // a word carries its trailing blank
      FlushWord();
      return;
    case u'<':
      FlushWord();
      inTag_ = true;
      tagHandled_ = false;
      tagName_.clear();
      return;
    default:
      UnreadStop();
  }
}

void TMarkupLexer::ReadTagStop(char16_t ch) {
  switch (ch) {
    case u'>':
      EndTag();
      return;
    case u'"':
      ToggleQuotes(ch);
      return;
    case u' ':
      Separate();
      return;
    case u'=':
      readingValue_ = true;
      readingName_ = false;
      value_.clear();
      return;
    case u'/':  // before or after the name, a slash closes
      closing_ = true;
      return;
    default:
      UnreadStop();
  }
}

void TMarkupLexer::ReadQuotedStop(char16_t ch) {
  switch (ch) {
    case u'>':
      EndTag();
      return;
    case u'"':
      ToggleQuotes(ch);
      return;
    default:
      UnreadStop();
  }
}

void TMarkupLexer::ToggleQuotes(char16_t quote) {
  inQuotes_ = !inQuotes_;
  Reading().push_back(quote);  // kept as written
}

void TMarkupLexer::Separate() {
  if (readingValue_) {
    sink_.Attribute(TagKind(tagName_), AttributeKind(attributeName_), value_);
  } else {
    TagOnce();
  }
  attributeName_.clear();
  value_.clear();
  readingName_ = true;
  readingValue_ = false;
}

void TMarkupLexer::EndTag() {
  const TTagKind kind = TagKind(tagName_);
  if (readingValue_) {
    sink_.Attribute(kind, AttributeKind(attributeName_), value_);
  } else {
    TagOnce();
  }
  inTag_ = readingName_ = readingValue_ = false;
  const bool closing = closing_;
  closing_ = false;
  sink_.TagEnd(kind, closing);
}

void TMarkupLexer::TagOnce() {
  if (tagHandled_) return;
  tagHandled_ = true;
  sink_.Tag(TagKind(tagName_), closing_);
}

void TMarkupLexer::FlushWord() {
  const std::u16string word = DecodeEntities(DecodeMarkupEntities(word_), kEveryEntityForm);
  word_.clear();
  sink_.Word(word);
}
