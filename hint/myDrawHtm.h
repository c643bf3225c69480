// Layout and drawing of a small HTML-like markup on a canvas: bold, italic, underline,
// font colour, size and face, a background colour, line breaks and links, with
// optional word wrap. In measuring mode nothing is drawn; the extent is reported and
// the link under a test point is looked up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/canvas.h"

struct TMyDrawHtmlInfo {
  // Measuring mode: the target of the link under the test point, one leading and one
  // trailing double quote removed; otherwise empty.
  std::u16string Href;
  // The largest pen position reached, in canvas coordinates (left edge and margin
  // included).
  std::int32_t Width = 0;
  // The height the text needs, from the rectangle's top.
  std::int32_t Height = 0;
};

// Whether DrawMarkupText draws, or only measures and looks up the link under a point.
enum class TMarkupMode : std::uint8_t { Draw, Measure };
// Whether words wrap at the rectangle's right edge less the margin.
enum class TMarkupWrap : std::uint8_t { None, Words };

struct TMarkupOptions {
  TMarkupMode Mode = TMarkupMode::Draw;
  TMarkupWrap Wrap = TMarkupWrap::None;
  // Applies at the left and top, at the right for word wrap and as the lower bound of
  // the bottom allowance.
  std::int32_t Margin = 0;
  // Measuring mode: the point whose link is reported, relative to the rectangle's
  // top-left corner.
  plat::TPoint TestPoint;
};

// Lays out text in rect (whose bottom edge is not used). Leaves the brush style solid;
// the canvas font is back to its state before the call when the tags balance.
void DrawMarkupText(plat::TCanvas& canvas, const plat::TRect& rect, std::u16string_view text,
                    const TMarkupOptions& options, TMyDrawHtmlInfo& info);
