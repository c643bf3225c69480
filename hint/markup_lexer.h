// The lexer of the small HTML-like markup that DrawMarkupText lays out: it reads the
// text a character at a time and hands words (their character references decoded),
// tags and attributes to a sink in text order. It knows nothing of fonts or places.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class TTagKind : std::uint8_t { A, B, Br, Font, I, U, Background, Other };
enum class TAttributeKind : std::uint8_t { Color, Name, Href, Size, Face, Other };

// Names compared with A-Z folded; any other name, the empty one included, is Other.
TTagKind TagKind(std::u16string_view name);
TAttributeKind AttributeKind(std::u16string_view name);

// Whether the text's first character, line ends aside, opens a tag.
bool StartsWithTag(std::u16string_view text);

// Removes one leading and then one trailing double quote.
std::u16string StripQuotes(std::u16string_view value);

// What the lexer finds, in text order.
class TMarkupSink {
 public:
  // A word and the blank that ends it, entities decoded. A tag ends the word before it,
  // so the word is empty where a tag follows a blank, another tag or the start.
  virtual void Word(std::u16string_view word) = 0;
  // A tag takes effect once: at its first separating blank, or at its end when it has
  // none, so <b >, <font color> and <br /> act like <b>, <font> and <br>. closing: a
  // slash came before that point. A tag whose name runs into "=" never takes effect.
  virtual void Tag(TTagKind kind, bool closing) = 0;
  // An attribute's value as written, quotes included, at the blank or the tag end that
  // ends it. The name is the last one read, also from an earlier tag when the value
  // has none.
  virtual void Attribute(TTagKind tag, TAttributeKind attribute, std::u16string_view value) = 0;
  // The tag's end; closing: a slash came anywhere in it.
  virtual void TagEnd(TTagKind kind, bool closing) = 0;

 protected:
  ~TMarkupSink() = default;
};

class TMarkupLexer {
 public:
  explicit TMarkupLexer(TMarkupSink& sink) : sink_(sink) {}

  // Reads more markup. Line ends are skipped, so they join words; a ">" always ends a
  // tag, also inside quotes, and a quote left open stays open into the next tag.
  void Read(std::u16string_view markup);
  // Hands over the word still being read, if it is not empty.
  void Finish();
  // The name of the last tag read, as written.
  const std::u16string& LastTagName() const { return tagName_; }

 private:
  // Plain characters only join the text being read (Reading); a run of them ends at a
  // line end or at a character of the stop set of where the lexer is (in text, in a
  // tag, in quotes in a tag), which that place's Read...Stop reads.
  std::u16string_view Stops() const;
  std::u16string& Reading();
  void ReadTextStop(char16_t ch);
  void ReadTagStop(char16_t ch);
  void ReadQuotedStop(char16_t ch);
  void ToggleQuotes(char16_t quote);
  void Separate();
  void EndTag();
  void TagOnce();
  void FlushWord();

  TMarkupSink& sink_;
  std::u16string word_;
  std::u16string tagName_;
  std::u16string attributeName_;
  std::u16string value_;
  bool inTag_ = false;
  bool inQuotes_ = false;
  bool closing_ = false;
  bool readingName_ = false;
  bool readingValue_ = false;
  bool tagHandled_ = false;
};
