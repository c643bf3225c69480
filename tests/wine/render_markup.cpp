// render_markup <folder>: draws the markup examples of the hint window with GDI, as the
// hint window would on its tooltip background, each into a bitmap of its own, and saves
// them as <folder>/<name>.bmp for a person to look at.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hint/myDrawHtm.h"
#include "platform/color.h"
#include "platform/win32/canvas_win32.h"
#include "platform/win32/wide_win32.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 64;
constexpr std::int32_t kMargin = 2;
constexpr int kBitsPerPixel = 24;  // no alpha byte that a viewer could take for transparency

// One drawing to make: the name becomes the file name and the text is the markup. An entry that
// leaves out the last two members gets no wrapping and the full width.
struct Example {
  const char* name;
  std::u16string text;
  bool wordWrap = false;
  int width = kWidth;
};

const std::vector<Example> kExamples = {
    {"plain", u"Hello world"},
    {"line_break", u"Line one<br>Line two"},
    {"bold", u"<b>bold</b> and plain"},
    {"font", u"<font color=#FF0000 size=12 face=Arial>x</font> red, 12 points, Arial"},
    {"font_quoted", u"<font color=\"#FF0000\" size=\"12\" face=\"Arial\">x</font> the same"},
    {"font_bad_values", u"<font size=abc>x</font> <font color=red>x</font>"},
    {"background", u"<background color=#FFFF00>hi</background> there"},
    {"link", u"see <a href=target>link</a> here"},
    {"styles", u"<b>bold</b> <i>italic</i> <u>underline</u> <b><i>both</i></b>"},
    {"entities", u"&lt;b&gt; &amp; &eacute; &euro; &#169;"},
    {"line_ends", u"a\r\nb"},
    {"word_wrap", u"aaa bbb ccc ddd eee fff ggg hhh iii jjj", true, 90},
};

// Owns a memory device context with a 24-bit bitmap selected into it.
class Bitmap {
 public:
  Bitmap(int width, int height) : dc_(CreateCompatibleDC(nullptr)) {
    info_.bmiHeader.biSize = sizeof info_.bmiHeader;
    info_.bmiHeader.biWidth = width;
    info_.bmiHeader.biHeight = height;  // bottom-up rows, as a BMP file keeps them
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = kBitsPerPixel;
    info_.bmiHeader.biCompression = BI_RGB;
    // The pixel memory belongs to the bitmap: this call points bits_ at it, and it stays readable
    // until DeleteObject in the destructor.
    bitmap_ = CreateDIBSection(dc_, &info_, DIB_RGB_COLORS, &bits_, nullptr, 0);
    // The object selected before is kept because the destructor must put it back: GDI does not
    // delete a bitmap properly while it is selected into a device context.
    previous_ = SelectObject(dc_, bitmap_);
  }
  // A copy would hold the same handles, and both destructors would release them.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC Dc() const { return dc_; }

  void Fill(COLORREF color) {
    const plat::win32::UniqueGdiObject brush(CreateSolidBrush(color));
    RECT all{0, 0, info_.bmiHeader.biWidth, info_.bmiHeader.biHeight};
    FillRect(dc_, &all, static_cast<HBRUSH>(brush.Get()));
  }

  bool Save(const std::filesystem::path& path) const {
    // GDI may batch drawing calls, so pending ones are finished before the pixels are read
    // straight from memory.
    GdiFlush();
    // BMP rows are padded to a multiple of 4 bytes: width 90 gives 270 bytes, rounded up to 272,
    // while width 320 gives 960 and needs no padding.
    const int stride = ((info_.bmiHeader.biWidth * kBitsPerPixel / 8) + 3) & ~3;
    const DWORD pixelBytes = static_cast<DWORD>(stride * info_.bmiHeader.biHeight);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes; 24-bit pixels need no
    // colour table between.
    file.bfOffBits = sizeof file + sizeof info_.bmiHeader;
    file.bfSize = file.bfOffBits + pixelBytes;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info_.bmiHeader), sizeof info_.bmiHeader);
    out.write(static_cast<const char*>(bits_), pixelBytes);
    // False also when the file could not be opened, as the writes then do nothing.
    return static_cast<bool>(out);
  }

 private:
  HDC dc_;
  BITMAPINFO info_{};
  void* bits_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: render_markup <folder>\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  int failures = 0;
  for (const Example& example : kExamples) {
    Bitmap bitmap(example.width, kHeight);
    // Done before the text is drawn, since the fill covers the whole bitmap.
    bitmap.Fill(plat::win32::ColorRef(plat::clInfoBk));
    plat::TCanvas canvas;
    canvas.Font().SetColor(plat::clInfoText);
    // Declared after the canvas and the bitmap, so it is destroyed before either of them.
    const plat::win32::CanvasBinding binding(canvas, bitmap.Dc());
    TMyDrawHtmlInfo info;
    DrawMarkupText(canvas, plat::TRect{0, 0, example.width, kHeight}, example.text,
                   {.Mode = TMarkupMode::Draw,
                    .Wrap = example.wordWrap ? TMarkupWrap::Words : TMarkupWrap::None,
                    .Margin = kMargin,
                    .TestPoint = {}},
                   info);
    const auto path = folder / (std::string(example.name) + ".bmp");
    // A failed save is counted and the remaining examples are still drawn; the exit code tells of
    // it at the end.
    if (!bitmap.Save(path)) ++failures;
    std::printf("%s %dx%d\n", example.name, info.Width, info.Height);
  }
  return failures == 0 ? 0 : 1;
}
