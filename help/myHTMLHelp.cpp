/*
 * Answers the application's help event by translating WinHelp commands into HtmlHelpW calls.
 * InitializeMyHTMLHelp installs the handler without loading anything; the first request loads the
 * library into the shared HtmlHelpBinding, which later requests reuse. FinalizeMyHTMLHelp detaches
 * the handler before it frees the router and the library.
 */
#include "help/myHTMLHelp.h"

#include <string>
#include <utility>

#include "framework/forms.h"

std::unique_ptr<TUseHTMLHelp> HelpRouter;
THtmlHelpBinding HtmlHelpBinding;

namespace {

constexpr char16_t kHtmlHelpLibrary[] = u"HHCTRL.OCX";

// Frees the library and clears its slot.
void UnloadHtmlHelp() {
  // The entry point leads into the library, so it is cleared before the library is freed.
  HtmlHelpBinding.htmlHelpW.Clear();
  HtmlHelpBinding.library.Reset();
}

}  // namespace

bool LoadHtmlHelp() {
  if (HtmlHelpBinding.library) return true;
  try {
    plat::Result<plat::LoadedModule> loaded = plat::LoadedModule::Load(kHtmlHelpLibrary);
    if (!loaded) return false;
    HtmlHelpBinding.library = std::move(*loaded);
    HtmlHelpBinding.htmlHelpW.Resolve(HtmlHelpBinding.library);
  } catch (...) {
    // Help is optional: whatever goes wrong while loading leaves it unavailable.
  }
  // Still true when only resolving the entry point failed, which is why HandleHelp tests htmlHelpW
  // as well.
  return HtmlHelpBinding.library.IsLoaded();
}

bool TUseHTMLHelp::HandleHelp(std::uint16_t command, std::intptr_t data, bool& callHelp) {
  if (!LoadHtmlHelp() || !HtmlHelpBinding.htmlHelpW) return false;
  callHelp = false;
  const THtmlHelpW htmlHelp = HtmlHelpBinding.htmlHelpW.Get();
  // Without an Application the file name is empty, not null.
  const std::u16string helpFile = framework::Application ? framework::Application->HelpFile : u"";
  const auto value = static_cast<std::uintptr_t>(data);
  switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
      htmlHelp(nullptr, helpFile.c_str(), HH_HELP_CONTEXT, value);
      break;
    case HELP_KEY:
      htmlHelp(nullptr, helpFile.c_str(), HH_DISPLAY_INDEX, value);
      break;
    case HELP_QUIT:
      htmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
      break;
    default:  // HELP_COMMAND included: the help file's default topic
      htmlHelp(nullptr, helpFile.c_str(), HH_DISPLAY_TOPIC, 0);
      break;
  }
  return true;  // HTML Help reports its own failures, a missing file included
}

void InitializeMyHTMLHelp() {
  // Initializing again starts from an unloaded library, which the next request loads afresh.
  UnloadHtmlHelp();
  HelpRouter = std::make_unique<TUseHTMLHelp>();
  if (framework::Application) {
    framework::Application->OnHelp =
        [router = HelpRouter.get()](std::uint16_t command, std::intptr_t data, bool& callHelp) {
          return router->HandleHelp(command, data, callHelp);
        };
  }
}

void FinalizeMyHTMLHelp() {
  // Goes first because the handler holds a plain pointer to the router freed next.
  if (framework::Application) framework::Application->OnHelp = nullptr;
  HelpRouter.reset();
  UnloadHtmlHelp();
}
