/*
 * Stands in for a drawing surface without painting: each output call appends one record to the
 * device's Drawn list, which nothing here empties. Text metrics are worked out from the font's
 * size and bold style alone, with no glyph measured.
 */
#include "platform/posix/canvas_posix.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace plat {
namespace {

// A negative size counts by its magnitude and 0 becomes 1: -12 gives 12, 5000 gives 1000.
std::int64_t MetricSize(const TFont& font) {
  return std::clamp<std::int64_t>(std::llabs(font.Size()), 1, kMaxMetricSize);
}

// Cuts only the upper end; both callers pass values of 0 or more.
std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TCanvas::TCanvas() : device_(std::make_unique<Device>()) {}
// Defined here because destroying the device needs its complete type.
TCanvas::~TCanvas() = default;

std::int32_t TCanvas::TextWidth(std::u16string_view text) const {
  const std::int64_t size = MetricSize(font_);
  // Half the size rounded up: size 9 gives 5, or 6 in bold.
  const std::int64_t charWidth =
      (size + 1) / 2 + (font_.Style().Contains(TFontStyle::fsBold) ? 1 : 0);
  // Counts UTF-16 units, so a surrogate pair is two wide.
  return ClampToInt32(static_cast<std::int64_t>(text.size()) * charWidth);
}

std::int32_t TCanvas::TextHeight(std::u16string_view) const {
  const std::int64_t size = MetricSize(font_);
  // Size 9 gives 9 + 4 + 2 = 15, whatever the text.
  return ClampToInt32(size + size / 2 + 2);
}

void TCanvas::ExtTextOutW(std::int32_t x, std::int32_t y, std::u16string_view text) {
  device_->Drawn.push_back(TDrawnText{.Output = TTextOutput::ExtTextOut,
                                      .X = x,
                                      .Y = y,
                                      .Text = std::u16string(text),
                                      .Font = font_,
                                      .BrushColor = brush_.Color(),
                                      .BrushStyle = brush_.Style(),
                                      .Rect = {},
                                      .Format = 0});
}

void TCanvas::DrawTextW(std::u16string_view text, const TRect& rect, std::uint32_t format) {
  // The text ends at its first NUL, if any; ExtTextOutW keeps the whole view.
  device_->Drawn.push_back(TDrawnText{.Output = TTextOutput::DrawText,
                                      .X = rect.Left,
                                      .Y = rect.Top,
                                      .Text = std::u16string(text.substr(0, text.find(u'\0'))),
                                      .Font = font_,
                                      .BrushColor = brush_.Color(),
                                      .BrushStyle = brush_.Style(),
                                      .Rect = rect,
                                      .Format = format});
}

}  // namespace plat
