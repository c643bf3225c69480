#include "hint/myDrawHtm.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "common/mytool.h"
#include "hint/markup_lexer.h"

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

bool IsBlankOnly(std::u16string_view word) {
  return std::ranges::all_of(word, [](char16_t ch) { return ch <= u' '; });
}

std::u16string DecimalText(std::int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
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

// The state of one DrawMarkupText call, laying out what the lexer reads.
class TMarkupLayout final : TMarkupSink {
 public:
  TMarkupLayout(TCanvas& canvas, const plat::TRect& rect, const TMarkupOptions& options,
                TMyDrawHtmlInfo& info)
      : canvas_(canvas),
        rect_(rect),
        wordWrap_(options.Wrap == TMarkupWrap::Words),
        point_(options.TestPoint),
        margin_(options.Margin),
        draw_(options.Mode == TMarkupMode::Draw),
        info_(info),
        x_(LineStart()),
        y_(Clamp32(std::int64_t{rect.Top} + options.Margin)) {}

  void Run(std::u16string_view text) {
    info_.Href.clear();
    info_.Width = 0;
    canvas_.Brush().SetStyle(TBrushStyle::bsClear);
    // A text that does not start with a tag is set in the default interface font: it is
    // read between an opening and a closing font tag, without copying it.
    TMarkupLexer lexer(*this);
    const bool defaultFont = !StartsWithTag(text);
    if (defaultFont) lexer.Read(DefaultFontTag());
    lexer.Read(text);
    if (defaultFont) lexer.Read(kFontEndTag);
    lexer.Finish();
    info_.Width = MaxOf(info_.Width, x_);
    canvas_.Brush().SetStyle(TBrushStyle::bsSolid);
    styles_.FreeStyles();
    // The last tag's name samples the current font's line height.
    constexpr std::int32_t kMinBottomAllowance = 4;
    info_.Height = Clamp32(std::int64_t{canvas_.TextHeight(lexer.LastTagName())} + y_ - rect_.Top +
                           MaxOf(kMinBottomAllowance, margin_));
  }

 private:
  std::int32_t LineStart() const { return Clamp32(std::int64_t{rect_.Left} + margin_); }

  void TagEnd(TTagKind kind, bool closing) override {
    if (kind != TTagKind::A) return;
    // A link lasts from its opening to its closing tag; tags inside it (<b>, <font>)
    // keep it, so the words that wrap inside or after it test the right area.
    inLink_ = !closing;
    if (!draw_) TestLinkArea();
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

  void Word(std::u16string_view word) override {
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
      canvas_.ExtTextOutW(x_, MaxOf(y_, Clamp32(std::int64_t{y_} + lineHeight_ - height)), word);
    }
    x_ = Clamp32(std::int64_t{x_} + width);
    info_.Width = MaxOf(info_.Width, x_);
    maxHeight_ = MaxOf(maxHeight_, height);
    lineHeight_ = MaxOf(lineHeight_, height);
  }

  void Tag(TTagKind kind, bool closing) override {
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

  void Attribute(TTagKind tag, TAttributeKind attribute, std::u16string_view rawValue) override {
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
};

}  // namespace

void DrawMarkupText(plat::TCanvas& canvas, const plat::TRect& rect, std::u16string_view text,
                    const TMarkupOptions& options, TMyDrawHtmlInfo& info) {
  TMarkupLayout(canvas, rect, options, info).Run(text);
}
