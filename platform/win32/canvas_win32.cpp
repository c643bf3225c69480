/*
 * Measures and draws a canvas's text through GDI. Each call asks the canvas's Device for a target
 * device context, selects the cached font for the length of the call and puts the earlier one back
 * before returning. Which context that is depends on two scopes: CanvasBinding redirects one
 * canvas, PaintScope redirects the unbound canvases of its thread through paintDC. Both save what
 * they replace and restore it on destruction, so nested scopes must end in reverse order.
 */
#include "platform/win32/canvas_win32.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "platform/win32/wide_win32.h"

namespace plat {
namespace {

thread_local HDC paintDC = nullptr;  // of the WM_PAINT being handled on this thread

constexpr TColor kSystemColorFlag = 0xFF000000;

// Deletes a memory device context.
struct MemoryDcClose : NullMeansNone<HDC> {
  static bool Close(Handle dc) { return DeleteDC(dc) != 0; }
};
using UniqueMemoryDc = UniqueResource<MemoryDcClose>;

// Selects a GDI object into a device context and puts the previous one back.
class ObjectSelection {
 public:
  ObjectSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ObjectSelection(const ObjectSelection&) = delete;
  ObjectSelection& operator=(const ObjectSelection&) = delete;
  ~ObjectSelection() {
    // A failed SelectObject changed nothing, so there is nothing to put back.
    if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

int TextLength(std::u16string_view text) {
  // GDI takes text lengths as int, so a longer text is cut at INT_MAX units.
  return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

}  // namespace

struct TCanvas::Device {
  HDC bound = nullptr;  // set by a CanvasBinding
  UniqueMemoryDc own{CreateCompatibleDC(nullptr)};
  TFont realised;  // the font that `font` was made from
  win32::UniqueGdiObject font;

  // A canvas's own binding wins over the paint context, so one bound to a bitmap during WM_PAINT
  // still draws into the bitmap.
  HDC Target() const {
    if (bound != nullptr) return bound;
    if (paintDC != nullptr) return paintDC;
    return own.Get();
  }

  // The GDI font for the canvas font, made anew only when the font changed.
  HGDIOBJ FontFor(HDC dc, const TFont& wanted) {
    // A creation that failed leaves `font` null, so the next call tries again even for an equal
    // font.
    if (font.Get() == nullptr || !(realised == wanted)) {
      LOGFONTW logFont{};
      // A negative height asks for character height rather than cell height: 10 points at 96 DPI
      // give MulDiv(10, 96, 72) = 13, so -13.
      logFont.lfHeight = -MulDiv(wanted.Size(), GetDeviceCaps(dc, LOGPIXELSY), 72);
      const TFontStyles style = wanted.Style();
      logFont.lfWeight = style.Contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
      logFont.lfItalic = style.Contains(TFontStyle::fsItalic);
      logFont.lfUnderline = style.Contains(TFontStyle::fsUnderline);
      logFont.lfStrikeOut = style.Contains(TFontStyle::fsStrikeOut);
      logFont.lfCharSet = DEFAULT_CHARSET;
      logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
      logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
      logFont.lfQuality = DEFAULT_QUALITY;
      logFont.lfPitchAndFamily = DEFAULT_PITCH;
      const std::u16string& name = wanted.Name();
      // Longer names are cut to leave the last element of the zeroed lfFaceName as terminator.
      const std::size_t length = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
      std::copy_n(name.begin(), length, logFont.lfFaceName);
      // Reset deletes the old font, which must not be selected anywhere by then; each
      // ObjectSelection has ended with its call.
      font.Reset(CreateFontIndirectW(&logFont));
      realised = wanted;
    }
    return font.Get();
  }

  SIZE Extent(const TFont& wanted, std::u16string_view text) {
    const HDC dc = Target();
    const ObjectSelection selection(dc, FontFor(dc, wanted));
    const std::wstring wide = win32::Wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), TextLength(text), &size);
    return size;
  }
};

TCanvas::TCanvas() : device_(std::make_unique<Device>()) {}
TCanvas::~TCanvas() = default;

std::int32_t TCanvas::TextWidth(std::u16string_view text) const {
  return device_->Extent(font_, text).cx;
}

std::int32_t TCanvas::TextHeight(std::u16string_view text) const {
  return device_->Extent(font_, text).cy;
}

namespace {

// Text colour and background of a text output, as the canvas's font and brush say.
void PrepareText(HDC dc, const TFont& font, const TBrush& brush) {
  SetTextColor(dc, win32::ColorRef(font.Color()));
  // The mode stays set in the device context, so both branches set it.
  if (brush.Style() == TBrushStyle::bsClear) {
    SetBkMode(dc, TRANSPARENT);
  } else {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, win32::ColorRef(brush.Color()));
  }
}

}  // namespace

void TCanvas::ExtTextOutW(std::int32_t x, std::int32_t y, std::u16string_view text) {
  const HDC dc = device_->Target();
  const ObjectSelection selection(dc, device_->FontFor(dc, font_));
  PrepareText(dc, font_, brush_);
  // The length is passed along, so a NUL inside the text does not end the output.
  const std::wstring wide = win32::Wide(text);
  ::ExtTextOutW(dc, x, y, 0, nullptr, wide.c_str(), static_cast<UINT>(TextLength(text)), nullptr);
}

void TCanvas::DrawTextW(std::u16string_view text, const TRect& rect, std::uint32_t format) {
  const HDC dc = device_->Target();
  const ObjectSelection selection(dc, device_->FontFor(dc, font_));
  PrepareText(dc, font_, brush_);
  const std::wstring wide = win32::Wide(text);  // NUL-terminated: read up to the first NUL
  // A copy: changes DrawTextW makes to the rectangle, as with DT_CALCRECT, do not reach the
  // caller.
  RECT area{rect.Left, rect.Top, rect.Right, rect.Bottom};
  ::DrawTextW(dc, wide.c_str(), -1, &area, format);
}

namespace win32 {

CanvasBinding::CanvasBinding(TCanvas& canvas, HDC dc)
    : canvas_(canvas), previous_(std::exchange(canvas.Handle().bound, dc)) {}

CanvasBinding::~CanvasBinding() {
  canvas_.Handle().bound = previous_;
}

PaintScope::PaintScope(::HWND window) : window_(window), paint_{}, outer_(paintDC) {
  // If BeginPaint fails, paintDC is null and unbound canvases fall back to their own memory
  // context.
  paintDC = BeginPaint(window, &paint_);
}

PaintScope::~PaintScope() {
  EndPaint(window_, &paint_);
  paintDC = outer_;
}

bool IsSystemColor(TColor color) {
  // All eight top bits must be set: 0xFF000005 is system colour 5, while 0x02000005 is an explicit
  // colour whose top byte ColorRef drops.
  return (color & kSystemColorFlag) == kSystemColorFlag;
}

int SystemColorIndex(TColor color) {
  return static_cast<int>(color & 0xFF);
}

COLORREF ColorRef(TColor color) {
  if (IsSystemColor(color)) return GetSysColor(SystemColorIndex(color));
  return static_cast<COLORREF>(color & 0xFFFFFF);
}

}  // namespace win32
}  // namespace plat
