// mytool: the information boxes and the screen-wide busy cursor.
#include "common/mytool.h"
#include "framework/forms.h"
#include "platform/ui.h"

namespace {

// The active form's window, else whatever window of this thread is active (maybe none).
plat::HWND InfoBoxOwner() {
  if (framework::Screen) {
    if (framework::TForm* form = framework::Screen->ActiveForm()) return form->Handle();
  }
  return plat::GetActiveWindow();
}

void ShowInfoBox(std::u16string_view text, std::uint32_t flags) {
  SetBusyCursor(0);  // a box under an hourglass would look hung
  const std::u16string caption = framework::Application ? framework::Application->Title() : u"";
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
  if (!framework::Screen) return;
  switch (code) {
    case 1:
      framework::Screen->SetCursor(framework::crHourGlass);
      break;
    case 2:
      framework::Screen->SetCursor(framework::crAppStart);
      break;
    default:
      framework::Screen->SetCursor(framework::crDefault);
      break;
  }
}
