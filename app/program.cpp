#include "app/program.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/crash_report.h"
#include "app/main.h"
#include "common/command_line_rule.h"
#include "common/mytool.h"
#include "framework/forms.h"
#include "framework/units.h"
#include "help/myHTMLHelp.h"
#include "hint/qxHint.h"
#include "platform/crash.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/ui.h"

namespace {

using framework::TUnit;

// The units in the order they depend on one another. The runtime's own first step,
// taking the process command line, has already happened in the process entry.
constexpr std::array kUnits{
    TUnit{&InitializeCrashReport, &FinalizeCrashReport},
    TUnit{&framework::InitializeForms, &framework::FinalizeForms},      // Application, Screen
    TUnit{&InitializeQxHint, &FinalizeQxHint},                          // GlobalHint
    TUnit{&InitializeMyHTMLHelp, &FinalizeMyHTMLHelp},                  // the help handler
    TUnit{&plat::InitializeComForThread, &plat::FinalizeComForThread},  // shell units
    TUnit{&InitializeMytool, &FinalizeMytool},
};

}  // namespace

void SetProcessCommandLineFromArguments() {
  const plat::Wiped<std::vector<std::string>> arguments = plat::TakeCapturedArguments();
  const std::vector<std::string_view> views(arguments->begin(), arguments->end());
  const plat::Wiped<std::string> line(CommandLineFromArguments(views));
  plat::SetProcessCommandLine(*line);
}

int RunWithUnits() {
  framework::RunUnits(kUnits, [] {
    // Only now, with COM and the application window set up, and still before the form
    // loads the Remote Access library, which can hang in any command.
    plat::StartGuardThread();
    RunApplication();
  });
  return 0;
}
