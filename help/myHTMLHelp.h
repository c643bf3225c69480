// Routes the application's help requests to compiled HTML help ("HHCTRL.OCX"), which is
// loaded at the first request.
#pragma once

#include <cstdint>
#include <memory>

#include "help/htmlhelp.h"
#include "platform/entry_point.h"
#include "platform/module.h"

class TUseHTMLHelp {
 public:
  // The application's help event: true when the request was handed to HTML Help, with
  // callHelp set to false; false, with callHelp unchanged, when HTML Help is missing.
  bool HandleHelp(std::uint16_t command, std::intptr_t data, bool& callHelp);
};

// True when "HHCTRL.OCX" is loaded; a failed load is tried again at the next call.
bool LoadHtmlHelp();

// The installed handler, between InitializeMyHTMLHelp and FinalizeMyHTMLHelp.
extern std::unique_ptr<TUseHTMLHelp> HelpRouter;
// "HHCTRL.OCX", loaded by the first request and kept until FinalizeMyHTMLHelp, and its
// HtmlHelpW entry point, null until resolved.
struct THtmlHelpBinding {
  plat::LoadedModule library;
  plat::EntryPoint<THtmlHelpW> htmlHelpW{kHtmlHelpEntryPoint};
};
extern THtmlHelpBinding HtmlHelpBinding;

// Installs HelpRouter as the application's help handler.
void InitializeMyHTMLHelp();
// Removes the handler, frees HelpRouter and unloads "HHCTRL.OCX".
void FinalizeMyHTMLHelp();
