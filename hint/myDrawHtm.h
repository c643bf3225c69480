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

// Lays out text in rect (whose bottom edge is not used). point is relative to the
// rectangle's top-left corner; margin applies at the left and top, at the right for
// word wrap and as the lower bound of the bottom allowance. Leaves the brush style
// solid; the canvas font is back to its state before the call when the tags balance.
void DrawMarkupText(plat::TCanvas& canvas, const plat::TRect& rect, std::u16string_view text,
                    bool wordWrap, plat::TPoint point, std::int32_t margin, bool draw,
                    TMyDrawHtmlInfo& info);

enum class TTagKind : std::uint8_t { A, B, Br, Font, I, U, Background, Other };
enum class TAttributeKind : std::uint8_t { Color, Name, Href, Size, Face, Other };

// Names compared after lower-casing A-Z; any other name, the empty one included, is
// Other.
TTagKind TagKind(std::u16string_view name);
TAttributeKind AttributeKind(std::u16string_view name);

// Removes one leading and then one trailing double quote.
std::u16string StripQuotes(std::u16string_view value);
