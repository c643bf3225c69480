#include "help/myHTMLHelp.h"

#include <string>

#include "platform/forms.h"

std::unique_ptr<TUseHTMLHelp> HelpRouter;
plat::LoadedModule HHCtrlModule;
THtmlHelpW HtmlHelpProc = nullptr;

namespace {
constexpr char16_t kHtmlHelpLibrary[] = u"HHCTRL.OCX";
}  // namespace

bool LoadHtmlHelp() {
  if (HHCtrlModule) return true;
  try {
    HtmlHelpProc = nullptr;
    HHCtrlModule = plat::LoadedModule::Load(kHtmlHelpLibrary);
    if (HHCtrlModule) HtmlHelpProc = HHCtrlModule.Function<THtmlHelpW>(kHtmlHelpEntryPoint);
  } catch (...) {
    // Help is optional: whatever goes wrong while loading leaves it unavailable.
  }
  return static_cast<bool>(HHCtrlModule);
}

bool TUseHTMLHelp::HandleHelp(std::uint16_t command, std::intptr_t data, bool& callHelp) {
  if (!LoadHtmlHelp() || !HtmlHelpProc) return false;
  callHelp = false;
  const std::u16string helpFile = plat::Application ? plat::Application->HelpFile : u"";
  const auto value = static_cast<std::uintptr_t>(data);
  switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
      HtmlHelpProc(nullptr, helpFile.c_str(), HH_HELP_CONTEXT, value);
      break;
    case HELP_KEY:
      HtmlHelpProc(nullptr, helpFile.c_str(), HH_DISPLAY_INDEX, value);
      break;
    case HELP_QUIT:
      HtmlHelpProc(nullptr, nullptr, HH_CLOSE_ALL, 0);
      break;
    default:  // HELP_COMMAND included: the help file's default topic
      HtmlHelpProc(nullptr, helpFile.c_str(), HH_DISPLAY_TOPIC, 0);
      break;
  }
  return true;  // HTML Help reports its own failures, a missing file included
}

void InitializeMyHTMLHelp() {
  HHCtrlModule.Reset();
  HtmlHelpProc = nullptr;
  HelpRouter = std::make_unique<TUseHTMLHelp>();
  if (plat::Application) {
    plat::Application->OnHelp = [router = HelpRouter.get()](std::uint16_t command,
                                                            std::intptr_t data, bool& callHelp) {
      return router->HandleHelp(command, data, callHelp);
    };
  }
}

void FinalizeMyHTMLHelp() {
  if (plat::Application) plat::Application->OnHelp = nullptr;
  HelpRouter.reset();
  HtmlHelpProc = nullptr;
  HHCtrlModule.Reset();
}
