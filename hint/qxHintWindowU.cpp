#include "hint/qxHintWindowU.h"

#include "common/mytool.h"
#include "hint/myDrawHtm.h"

TQxHintWindowU::TQxHintWindowU(framework::TComponent* owner) : framework::THintWindow(owner) {}

void TQxHintWindowU::CreateParams(plat::TCreateParams& params) {
  framework::THintWindow::CreateParams(params);
  SetColor(plat::clInfoBk);
}

void TQxHintWindowU::Paint() {
  plat::TRect rect = ClientRect();
  rect.Left += kTextInset;
  rect.Top += kTextInset;
  plat::TCanvas& canvas = Canvas();
  if (framework::Screen) canvas.Font().SetColor(framework::Screen->HintFont().Color());
  canvas.Font().SetName(DefaultFontName());
  canvas.Font().SetSize(DefaultFontSize());
  if (FUseMarkup) {
    TMyDrawHtmlInfo ignored;
    DrawMarkupText(
        canvas, rect, FText,
        {.Mode = TMarkupMode::Draw, .Wrap = TMarkupWrap::None, .Margin = 0, .TestPoint = {}},
        ignored);
    return;
  }
  canvas.Brush().SetColor(plat::clInfoBk);
  std::uint32_t format = plat::DT_WORDBREAK | plat::DT_NOPREFIX;  // "&" is no prefix mark
  if (UseRightToLeftReading()) format |= plat::DT_RTLREADING;
  canvas.DrawTextW(FText, rect, format);
}

void TQxHintWindowU::HideHint() {
  plat::ShowWindow(Handle(), plat::SW_HIDE);
}
