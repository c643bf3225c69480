// mytool: the information boxes and the screen-wide busy cursor.
#include "common/mytool.h"
#include "framework/forms.h"
#include "platform/ui.h"

namespace {

// The active form's window, else whatever window of this thread is active (maybe none).
plat::HWND InfoBoxOwner() {
  if (plat::Screen) {
    if (plat::TForm* form = plat::Screen->ActiveForm()) return form->Handle();
  }
  return plat::GetActiveWindow();
}

void ShowInfoBox(std::u16string_view text, std::uint32_t flags) {
  SetBusyCursor(0);  // a box under an hourglass would look hung
  const std::u16string caption = plat::Application ? plat::Application->Title() : u"";
  plat::MessageBoxW(InfoBoxOwner(), text, caption, flags);
}

}  // namespace

void ShowInfo(std::u16string_view text) {
  ShowInfoBox(text, plat::MB_ICONINFORMATION);
}

void ShowInfoSystemModal(std::u16string_view text) {
  ShowInfoBox(text, plat::MB_SYSTEMMODAL | plat::MB_ICONINFORMATION);
}

void SetBusyCursor(int code) {
  if (!plat::Screen) return;
  switch (code) {
    case 1:
      plat::Screen->SetCursor(plat::crHourGlass);
      break;
    case 2:
      plat::Screen->SetCursor(plat::crAppStart);
      break;
    default:
      plat::Screen->SetCursor(plat::crDefault);
      break;
  }
}
