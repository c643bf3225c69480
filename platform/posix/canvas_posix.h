// The POSIX recording canvas: every text output is kept, in order, with the state of
// the canvas at that moment. Metrics follow the formula in platform/canvas.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace plat {

inline constexpr std::int32_t kMaxMetricSize = 1000;

enum class TTextOutput : std::uint8_t { ExtTextOut, DrawText };

struct TDrawnText {
  TTextOutput Output = TTextOutput::ExtTextOut;
  std::int32_t X = 0;  // ExtTextOutW: the reference point; DrawTextW: Rect's top-left
  std::int32_t Y = 0;
  std::u16string Text;
  TFont Font;
  TColor BrushColor = 0;
  TBrushStyle BrushStyle = TBrushStyle::bsSolid;
  TRect Rect;                // DrawTextW only
  std::uint32_t Format = 0;  // DrawTextW only
};

struct TCanvas::Device {
  std::vector<TDrawnText> Drawn;
};

}  // namespace plat
