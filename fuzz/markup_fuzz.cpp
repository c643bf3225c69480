// DrawMarkupText in drawing and in measuring mode on the recording canvas. A style
// entry left unreleased is a leak, which LeakSanitizer reports at the end of the run.
//
// Input: a flag byte (bit 0: word wrap; bit 1: the text is UTF-16LE rather than
// widened bytes), then margin, rectangle left, top and width, test point x and y, and
// the caller's font size, one byte each; then the text.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "hint/myDrawHtm.h"
#include "platform/posix/canvas_posix.h"

namespace {

using fuzz::Require;
using plat::TBrushStyle;

constexpr std::int32_t kMinBottomAllowance = 4;
// The recording canvas's smallest text height: size 1 gives 1 + 0 + 2.
constexpr std::int32_t kMinTextHeight = 3;

struct Layout {
  plat::TRect rect;
  plat::TPoint point;
  std::int32_t margin = 0;
  bool wordWrap = false;
  std::int32_t callerFontSize = 0;
};

// Signed small numbers from one byte, so negative margins and origins are tried too.
std::int32_t Centered(std::uint8_t byte, std::int32_t range) {
  return static_cast<std::int32_t>(byte % range) - range / 4;
}

struct Outcome {
  TMyDrawHtmlInfo info;
  plat::TFont font;
  plat::TColor brushColor = 0;
  TBrushStyle brushStyle = TBrushStyle::bsClear;
};

Outcome Run(const Layout& layout, std::u16string_view text, bool draw, plat::TCanvas& canvas) {
  canvas.Font().SetSize(layout.callerFontSize);
  Outcome outcome;
  outcome.info.Href = u"stale";
  outcome.info.Width = -1;
  DrawMarkupText(canvas, layout.rect, text,
                 {.Mode = draw ? TMarkupMode::Draw : TMarkupMode::Measure,
                  .Wrap = layout.wordWrap ? TMarkupWrap::Words : TMarkupWrap::None,
                  .Margin = layout.margin,
                  .TestPoint = layout.point},
                 outcome.info);
  outcome.font = canvas.Font();
  outcome.brushColor = canvas.Brush().Color();
  outcome.brushStyle = canvas.Brush().Style();
  return outcome;
}

void CheckInfo(const Layout& layout, const TMyDrawHtmlInfo& info) {
  const std::int64_t lineStart = std::int64_t{layout.rect.Left} + layout.margin;
  Require(info.Width >= lineStart, "the width includes the left edge and the margin");
  const std::int64_t minHeight =
      kMinTextHeight + std::int64_t{layout.margin} + std::max(kMinBottomAllowance, layout.margin);
  Require(info.Height >= minHeight, "the height covers a line, the margin and the allowance");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint8_t flags = input.Byte();
  Layout layout;
  layout.wordWrap = flags & 1;
  layout.margin = Centered(input.Byte(), 32);
  layout.rect.Left = Centered(input.Byte(), 64);
  layout.rect.Top = Centered(input.Byte(), 64);
  layout.rect.Right = layout.rect.Left + input.Byte() * 2;
  layout.rect.Bottom = layout.rect.Top + 100;
  layout.point = {input.Byte() * 2, input.Byte()};
  layout.callerFontSize = Centered(input.Byte(), 48);
  const std::u16string text = input.RestAsText(flags & 2);

  plat::TCanvas drawing;
  const Outcome drawn = Run(layout, text, true, drawing);
  CheckInfo(layout, drawn.info);
  Require(drawn.info.Href.empty(), "drawing never reports a link");
  Require(drawn.brushStyle == TBrushStyle::bsSolid, "the brush is left solid");
  for (const plat::TDrawnText& word : drawing.Handle().Drawn) {
    Require(word.Output == plat::TTextOutput::ExtTextOut, "words are drawn with ExtTextOutW");
    Require(word.X >= std::int64_t{layout.rect.Left} + layout.margin,
            "no word starts left of the margin");
    Require(word.Text.find_first_of(u"\r\n") == std::u16string::npos,
            "line ends never reach the canvas");
  }

  plat::TCanvas measuring;
  const Outcome measured = Run(layout, text, false, measuring);
  CheckInfo(layout, measured.info);
  Require(measuring.Handle().Drawn.empty(), "measuring draws nothing");
  Require(measured.brushStyle == TBrushStyle::bsSolid, "the brush is left solid");
  Require(measured.info.Width == drawn.info.Width && measured.info.Height == drawn.info.Height,
          "measuring reports the extent that drawing reaches");
  Require(measured.font == drawn.font && measured.brushColor == drawn.brushColor,
          "both modes leave the canvas in the same state");

  // Text without tags is wrapped in the default font tag, which closes again.
  if (text.find(u'<') == std::u16string::npos) {
    plat::TCanvas fresh;
    fresh.Font().SetSize(layout.callerFontSize);
    Require(drawn.font == fresh.Font(), "balanced markup gives the caller's font back");
  }
  return 0;
}
