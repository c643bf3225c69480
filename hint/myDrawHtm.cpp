#include "hint/myDrawHtm.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "common/mytool.h"
#include "hint/entities.h"
#include "platform/ascii.h"

namespace {

using plat::TBrushStyle;
using plat::TCanvas;
using plat::TColor;
using plat::TFontStyle;
using plat::TFontStyles;

// Pixel positions stay within 32 bits: a huge font size or a very long text saturates
// instead of overflowing.
std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The kind whose name equals the given one, A to Z folded, else `other`.
template <typename TKind, std::size_t N>
TKind KindByName(std::u16string_view name, const std::pair<std::u16string_view, TKind> (&kinds)[N],
                 TKind other) {
  for (const auto& [kindName, kind] : kinds) {
    if (plat::EqualsIgnoreAsciiCase(name, kindName)) return kind;
  }
  return other;
}

bool IsBlankOnly(std::u16string_view word) {
  return std::ranges::all_of(word, [](char16_t ch) { return ch <= u' '; });
}

std::u16string DecimalText(std::int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

bool IsLineEnd(char16_t ch) {
  return ch == u'\r' || ch == u'\n';
}

// A text that does not start with a tag (line ends aside) is set in the default
// interface font: it is read between an opening and a closing font tag.
bool NeedsDefaultFont(std::u16string_view text) {
  const auto first = std::ranges::find_if_not(text, IsLineEnd);
  return first == text.end() || *first != u'<';
}

std::u16string DefaultFontTag() {
  return u"<font face=\"" + DefaultFontName() + u"\" size=\"" + DecimalText(DefaultFontSize()) +
         u"\">";
}

constexpr std::u16string_view kFontEndTag = u"</font>";

struct TStyle {
  TColor BrushColor = 0;
  std::u16string FontName;
  std::int32_t FontSize = 0;
  TColor FontColor = 0;
  TFontStyles FontStyle;
  std::unique_ptr<TStyle> Next;
};

// The saved styles of one call. Entries left at the end are released without being
// applied, also when the call ends by an exception.
class TStyleStack {
 public:
  TStyleStack() = default;
  TStyleStack(const TStyleStack&) = delete;
  TStyleStack& operator=(const TStyleStack&) = delete;
  ~TStyleStack() { FreeStyles(); }

  void PushStyle(const TCanvas& canvas) {
    auto entry = std::make_unique<TStyle>();
    entry->BrushColor = canvas.Brush().Color();
    entry->FontName = canvas.Font().Name();
    entry->FontSize = canvas.Font().Size();
    entry->FontColor = canvas.Font().Color();
    entry->FontStyle = canvas.Font().Style();
    entry->Next = std::move(top_);
    top_ = std::move(entry);
  }

  // Gives the canvas font the top entry's font and brushColor its brush colour, then
  // removes the entry. An empty stack changes nothing.
  void PopStyle(TCanvas& canvas, TColor& brushColor) {
    if (!top_) return;
    canvas.Font().SetColor(top_->FontColor);
    canvas.Font().SetName(top_->FontName);
    canvas.Font().SetSize(top_->FontSize);
    canvas.Font().SetStyle(top_->FontStyle);
    brushColor = top_->BrushColor;
    top_ = std::move(top_->Next);
  }

  // One entry at a time, so that a long chain of unclosed tags cannot exhaust the call
  // stack through nested destructors.
  void FreeStyles() {
    while (top_) top_ = std::move(top_->Next);
  }

 private:
  std::unique_ptr<TStyle> top_;
};

// The state of one DrawMarkupText call and its steps.
class TMarkupLayout {
 public:
  TMarkupLayout(TCanvas& canvas, const plat::TRect& rect, bool wordWrap, plat::TPoint point,
                std::int32_t margin, bool draw, TMyDrawHtmlInfo& info)
      : canvas_(canvas),
        rect_(rect),
        wordWrap_(wordWrap),
        point_(point),
        margin_(margin),
        draw_(draw),
        info_(info),
        x_(LineStart()),
        y_(Clamp32(std::int64_t{rect.Top} + margin)) {}

  void Run(std::u16string_view text) {
    info_.Href.clear();
    info_.Width = 0;
    canvas_.Brush().SetStyle(TBrushStyle::bsClear);
    // Read in place: line ends are skipped, so they join words, and the default font
    // tags are read around the text without copying it.
    const bool defaultFont = NeedsDefaultFont(text);
    if (defaultFont) ReadAll(DefaultFontTag());
    for (char16_t ch : text) {
      if (!IsLineEnd(ch)) Read(ch);
    }
    if (defaultFont) ReadAll(kFontEndTag);
    if (!word_.empty()) FlushWord();
    info_.Width = MaxOf(info_.Width, x_);
    canvas_.Brush().SetStyle(TBrushStyle::bsSolid);
    styles_.FreeStyles();
    // The last tag's name samples the current font's line height.
    constexpr std::int32_t kMinBottomAllowance = 4;
    info_.Height = Clamp32(std::int64_t{canvas_.TextHeight(tagName_)} + y_ - rect_.Top +
                           MaxOf(kMinBottomAllowance, margin_));
  }

 private:
  void Read(char16_t ch) {
    if (inTag_) {
      ReadTagCharacter(ch);
    } else {
      ReadTextCharacter(ch);
    }
  }

  void ReadAll(std::u16string_view markup) {
    for (char16_t ch : markup) Read(ch);
  }

  std::int32_t LineStart() const { return Clamp32(std::int64_t{rect_.Left} + margin_); }

  void ReadTextCharacter(char16_t ch) {
    if (ch == u' ') {
      word_.push_back(ch);  // a word carries its trailing blank
      FlushWord();
    } else if (ch == u'<') {
      FlushWord();
      inTag_ = true;
      tagHandled_ = false;
      tagName_.clear();
    } else {
      word_.push_back(ch);
    }
  }

  void ReadTagCharacter(char16_t ch) {
    if (ch == u'>') {
      EndTag();
      return;
    }
    if (!inQuotes_) {
      switch (ch) {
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
          break;
      }
    }
    if (ch == u'"') inQuotes_ = !inQuotes_;
    if (readingValue_) {
      value_.push_back(ch);
    } else if (readingName_) {
      attributeName_.push_back(ch);
    } else {
      tagName_.push_back(ch);
    }
  }

  void Separate() {
    if (readingValue_) {
      ApplyAttribute(TagKind(tagName_), AttributeKind(attributeName_), value_);
    } else {
      HandleTagOnce();
    }
    attributeName_.clear();
    value_.clear();
    readingName_ = true;
    readingValue_ = false;
  }

  void EndTag() {
    const TTagKind kind = TagKind(tagName_);
    if (readingValue_) {
      ApplyAttribute(kind, AttributeKind(attributeName_), value_);
    } else {
      HandleTagOnce();
    }
    inTag_ = readingName_ = readingValue_ = false;
    // A link lasts from its opening to its closing tag; tags inside it (<b>, <font>)
    // keep it, so the words that wrap inside or after it test the right area.
    if (kind == TTagKind::A) inLink_ = !closing_;
    closing_ = false;
    if (!draw_ && kind == TTagKind::A) TestLinkArea();
  }

  // A tag takes effect once: at its first separating blank, or at its end when it has
  // none. So <b >, <font color> and <br /> act like <b>, <font> and <br>.
  void HandleTagOnce() {
    if (tagHandled_) return;
    tagHandled_ = true;
    HandleTag(TagKind(tagName_), closing_);
  }

  // Closes the current link area at the pen position and reports the link's own target
  // when the test point lies in it.
  void TestLinkArea() {
    linkRect_.Right = Clamp32(std::int64_t{x_} - rect_.Left);
    linkRect_.Bottom = Clamp32(std::int64_t{y_} + maxHeight_ - rect_.Top);
    if (plat::PtInRect(linkRect_, point_)) info_.Href = StripQuotes(linkHref_);
  }

  void StartLinkArea() {
    linkRect_.Left = Clamp32(std::int64_t{x_} - rect_.Left);
    linkRect_.Top = Clamp32(std::int64_t{y_} - rect_.Top);
  }

  void FlushWord() {
    const std::u16string word = DecodeEntities(DecodeMarkupEntities(word_), true, true);
    word_.clear();
    const std::int32_t height = canvas_.TextHeight(word);
    const std::int32_t width = canvas_.TextWidth(word);
    if (wordWrap_ && std::int64_t{x_} + width > std::int64_t{rect_.Right} - margin_) {
      if (!draw_ && inLink_) TestLinkArea();
      x_ = LineStart();
      y_ = Clamp32(std::int64_t{y_} + lineHeight_);
      lineHeight_ = 0;
      if (inLink_) StartLinkArea();
      if (IsBlankOnly(word)) return;  // no blanks at the start of a wrapped line
    }
    // An empty word has nothing to draw; it is still measured, for the line height.
    if (draw_ && !word.empty()) {
      DrawWord(x_, MaxOf(y_, Clamp32(std::int64_t{y_} + lineHeight_ - height)), word);
    }
    x_ = Clamp32(std::int64_t{x_} + width);
    info_.Width = MaxOf(info_.Width, x_);
    maxHeight_ = MaxOf(maxHeight_, height);
    lineHeight_ = MaxOf(lineHeight_, height);
  }

  void HandleTag(TTagKind kind, bool closing) {
    if (kind == TTagKind::Br) {
      x_ = LineStart();
      y_ = Clamp32(std::int64_t{y_} + (lineHeight_ > 0 ? lineHeight_ : canvas_.TextHeight(u"Pp")));
      lineHeight_ = 0;
      return;
    }
    if (closing) {
      TColor brushColor = canvas_.Brush().Color();
      styles_.PopStyle(canvas_, brushColor);
      if (kind == TTagKind::Background) {
        canvas_.Brush().SetColor(brushColor);
        canvas_.Brush().SetStyle(TBrushStyle::bsClear);
      }
      return;
    }
    styles_.PushStyle(canvas_);
    switch (kind) {
      case TTagKind::A:
        AddFontStyle(TFontStyle::fsUnderline);
        canvas_.Font().SetColor(plat::clBlue);
        StartLinkArea();
        linkHref_.clear();
        break;
      case TTagKind::B:
        AddFontStyle(TFontStyle::fsBold);
        break;
      case TTagKind::I:
        AddFontStyle(TFontStyle::fsItalic);
        break;
      case TTagKind::U:
        AddFontStyle(TFontStyle::fsUnderline);
        break;
      default:
        break;
    }
  }

  void AddFontStyle(TFontStyle style) {
    TFontStyles styles = canvas_.Font().Style();
    styles.Include(style);
    canvas_.Font().SetStyle(styles);
  }

  void ApplyAttribute(TTagKind tag, TAttributeKind attribute, std::u16string_view rawValue) {
    const std::u16string value = StripQuotes(rawValue);
    if (tag == TTagKind::Font) {
      switch (attribute) {
        case TAttributeKind::Color:
          canvas_.Font().SetColor(HtmlColorToColor(RemoveChar(value, u'#')));
          break;
        case TAttributeKind::Size:
          canvas_.Font().SetSize(IntFromText(value, DefaultFontSize()));
          break;
        case TAttributeKind::Face:
          canvas_.Font().SetName(value);
          break;
        default:
          break;
      }
    } else if (tag == TTagKind::Background && attribute == TAttributeKind::Color) {
      canvas_.Brush().SetColor(HtmlColorToColor(RemoveChar(value, u'#')));
      canvas_.Brush().SetStyle(TBrushStyle::bsSolid);
    } else if (tag == TTagKind::A && attribute == TAttributeKind::Href) {
      // The link reports its own target, whatever attributes follow inside it.
      linkHref_ = rawValue;
    }
  }

  void DrawWord(std::int32_t x, std::int32_t y, std::u16string_view word) {
    canvas_.ExtTextOutW(x, y, word);
  }

  TCanvas& canvas_;
  const plat::TRect rect_;
  const bool wordWrap_;
  const plat::TPoint point_;
  const std::int32_t margin_;
  const bool draw_;
  TMyDrawHtmlInfo& info_;

  std::int32_t x_;
  std::int32_t y_;
  std::int32_t lineHeight_ = 0;
  std::int32_t maxHeight_ = 0;
  plat::TRect linkRect_;
  bool inLink_ = false;
  std::u16string linkHref_;
  TStyleStack styles_;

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

}  // namespace

TTagKind TagKind(std::u16string_view name) {
  static constexpr std::pair<std::u16string_view, TTagKind> kTags[] = {
      {u"a", TTagKind::A},
      {u"b", TTagKind::B},
      {u"br", TTagKind::Br},
      {u"font", TTagKind::Font},
      {u"i", TTagKind::I},
      {u"u", TTagKind::U},
      {u"background", TTagKind::Background}};
  return KindByName(name, kTags, TTagKind::Other);
}

TAttributeKind AttributeKind(std::u16string_view name) {
  static constexpr std::pair<std::u16string_view, TAttributeKind> kAttributes[] = {
      {u"color", TAttributeKind::Color},
      {u"name", TAttributeKind::Name},
      {u"href", TAttributeKind::Href},
      {u"size", TAttributeKind::Size},
      {u"face", TAttributeKind::Face}};
  return KindByName(name, kAttributes, TAttributeKind::Other);
}

std::u16string StripQuotes(std::u16string_view value) {
  if (!value.empty() && value.front() == u'"') value.remove_prefix(1);
  if (!value.empty() && value.back() == u'"') value.remove_suffix(1);
  return std::u16string(value);
}

void DrawMarkupText(plat::TCanvas& canvas, const plat::TRect& rect, std::u16string_view text,
                    bool wordWrap, plat::TPoint point, std::int32_t margin, bool draw,
                    TMyDrawHtmlInfo& info) {
  TMarkupLayout(canvas, rect, wordWrap, point, margin, draw, info).Run(text);
}
