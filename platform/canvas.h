// The framework's drawing surface: a canvas with its font and brush, and the two text
// outputs the hint window uses (ExtTextOutW for markup words, DrawTextW for plain text).
//
// Windows: the canvas draws on a device context with GDI. POSIX: a recording canvas
// with deterministic metrics (see platform/posix/canvas_posix.h) that keeps every text
// output with its position, font and brush, so tests can check what was drawn.
//
// POSIX metric formula (points are taken as pixels):
//   s          = |Font.Size| clamped to 1 ... 1000
//   char width = (s + 1) / 2, plus 1 when bold
//   TextWidth  = number of UTF-16 units x char width
//   TextHeight = s + s / 2 + 2, for any text, the empty one included (like GDI, whose
//                text height is the font's line height even for an empty string)
// Backends implement: every function declared here; the records and constants are inline.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/color.h"

namespace plat {

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// Left and top edges inclusive, right and bottom exclusive.
constexpr bool PtInRect(const TRect& rect, TPoint point) {
  return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top &&
         point.Y < rect.Bottom;
}

enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of TFontStyle values.
class TFontStyles {
 public:
  constexpr TFontStyles() = default;
  constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
    for (TFontStyle style : styles) Include(style);
  }
  constexpr bool Contains(TFontStyle style) const { return (bits_ & Bit(style)) != 0; }
  constexpr void Include(TFontStyle style) { bits_ |= Bit(style); }
  constexpr void Exclude(TFontStyle style) { bits_ &= ~Bit(style); }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

 private:
  static constexpr std::uint8_t Bit(TFontStyle style) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(style));
  }
  std::uint8_t bits_ = 0;
};

class TFont {
 public:
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string_view name) { name_ = name; }
  // Points.
  std::int32_t Size() const { return size_; }
  void SetSize(std::int32_t size) { size_ = size; }
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style) { style_ = style; }
  friend bool operator==(const TFont&, const TFont&) = default;

 private:
  std::u16string name_ = u"MS Sans Serif";
  std::int32_t size_ = 8;
  TColor color_ = clWindowText;
  TFontStyles style_;
};

enum class TBrushStyle : std::uint8_t { bsSolid, bsClear };

class TBrush {
 public:
  TColor Color() const { return color_; }
  // Giving a clear brush a colour makes it solid, as the framework's brush does.
  void SetColor(TColor color) {
    color_ = color;
    style_ = TBrushStyle::bsSolid;
  }
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style) { style_ = style; }

 private:
  TColor color_ = 0xFFFFFF;  // white
  TBrushStyle style_ = TBrushStyle::bsSolid;
};

// DrawTextW format flags.
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
inline constexpr std::uint32_t DT_NOPREFIX = 0x800;
inline constexpr std::uint32_t DT_RTLREADING = 0x20000;

class TCanvas {
 public:
  // The backend's drawing surface behind the canvas's device handle: a device context
  // on Windows, the recording on POSIX. Defined by each backend.
  struct Device;

  TCanvas();
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  TBrush& Brush() { return brush_; }
  const TBrush& Brush() const { return brush_; }

  // Extent of the text in the current font, in pixels.
  std::int32_t TextWidth(std::u16string_view text) const;
  std::int32_t TextHeight(std::u16string_view text) const;

  // ExtTextOutW on the device handle at (x, y): no options, no clipping rectangle, no
  // spacing array. The text takes the current font and font colour; it is transparent
  // over a clear brush and on the brush colour over a solid one.
  void ExtTextOutW(std::int32_t x, std::int32_t y, std::u16string_view text);

  // DrawTextW on the device handle with the text up to its first NUL (length -1), in
  // the rectangle, with the DT_* format flags; the rectangle is not changed.
  void DrawTextW(std::u16string_view text, const TRect& rect, std::uint32_t format);

  Device& Handle() { return *device_; }

 private:
  TFont font_;
  TBrush brush_;
  std::unique_ptr<Device> device_;
};

}  // namespace plat
