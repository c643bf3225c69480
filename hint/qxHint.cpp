#include "hint/qxHint.h"

#include <algorithm>

#include "common/mytool.h"
#include "hint/myDrawHtm.h"
#include "platform/process.h"
#include "platform/ui.h"

TQxHint* GlobalHint = nullptr;

namespace {

constexpr std::uint32_t kTimerInterval = 10;  // milliseconds
// Room right of the text; the window's own inset is the room left of and above it.
constexpr int kRightPadding = 2;

// Moves the window's top-left corner so that as much of it as possible is on the
// virtual screen.
plat::TPoint KeepOnScreen(plat::TPoint position, int width, int height) {
  const int left = plat::GetSystemMetrics(plat::SM_XVIRTUALSCREEN);
  const int top = plat::GetSystemMetrics(plat::SM_YVIRTUALSCREEN);
  const int right = left + plat::GetSystemMetrics(plat::SM_CXVIRTUALSCREEN);
  const int bottom = top + plat::GetSystemMetrics(plat::SM_CYVIRTUALSCREEN);
  position.X = std::max(left, std::min(position.X, right - width));
  position.Y = std::max(top, std::min(position.Y, bottom - height));
  return position;
}

}  // namespace

// The timer and the window belong to this component rather than to its owner: the
// component frees them itself, and an owner that also freed them would free them twice.
TQxHint::TQxHint(framework::TComponent* owner)
    : framework::TComponent(owner), FTickSource([] { return plat::GetTickCount(); }) {
  if (!Designing()) {
    FTimer = new framework::TTimer(this);
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this](framework::TObject* sender) { TimerTick(sender); });
    FTimer->SetInterval(kTimerInterval);
    FHint = new TQxHintWindowU(this);
  }
}

TQxHint::~TQxHint() {
  framework::TComponent::Free(FTimer);
  framework::TComponent::Free(FHint);
}

void TQxHint::ShowHint(std::u16string_view text, bool useMarkup, plat::TPoint position,
                       std::uint32_t duration) {
  if (!FHint) return;  // design mode: no window
  FHint->SetText(text);
  FHint->SetUseMarkup(useMarkup);

  // Measure in the font the window paints with; measuring leaves the canvas as it was.
  plat::TCanvas& canvas = FHint->Canvas();
  const plat::TFont savedFont = canvas.Font();
  const plat::TBrush savedBrush = canvas.Brush();
  if (framework::Screen) canvas.Font().SetColor(framework::Screen->HintFont().Color());
  canvas.Font().SetName(DefaultFontName());
  canvas.Font().SetSize(DefaultFontSize());
  int textWidth = 0;
  int textHeight = 0;
  if (useMarkup) {
    TMyDrawHtmlInfo extent;
    DrawMarkupText(canvas, plat::TRect{}, text,
                   {.Mode = TMarkupMode::Measure,
                    .Wrap = TMarkupWrap::None,
                    .Margin = 0,
                    .TestPoint = {-1, -1}},
                   extent);
    textWidth = extent.Width;
    textHeight = extent.Height;
  } else {
    textWidth = canvas.TextWidth(text);
    textHeight = canvas.TextHeight(text);
  }
  canvas.Font() = savedFont;
  canvas.Brush() = savedBrush;
  const int width = TQxHintWindowU::kTextInset + textWidth + kRightPadding;
  const int height = TQxHintWindowU::kTextInset + textHeight;
  const plat::TPoint placed = KeepOnScreen(position, width, height);
  FHint->SetBounds(placed.X, placed.Y, width, height);
  plat::ShowWindow(FHint->Handle(), plat::SW_SHOWNA);

  FHintText = text;
  FShownAt = std::max<std::uint32_t>(Now(), 1);  // 0 would mean "not shown"
  FDuration = duration;
  FTimer->SetEnabled(true);
}

void TQxHint::TimerTick(framework::TObject*) {
  // The elapsed time is taken modulo 2^32, so a hint shown shortly before the tick
  // count wraps around stays for its whole duration.
  if (FShownAt == 0 || Now() - FShownAt <= FDuration) return;
  FTimer->SetEnabled(false);
  FHintText.clear();
  FHint->HideHint();
  FShownAt = 0;
}

void InitializeQxHint() {
  GlobalHint = new TQxHint(nullptr);
}

void FinalizeQxHint() {
  framework::TComponent::Free(GlobalHint);
  GlobalHint = nullptr;
}
