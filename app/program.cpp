#include "app/program.h"

#include <array>

#include "app/crashReport.h"
#include "app/main.h"
#include "common/mytool.h"
#include "framework/forms.h"
#include "framework/units.h"
#include "help/myHTMLHelp.h"
#include "hint/qxHint.h"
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

int RunWithUnits() {
  framework::RunUnits(kUnits, &RunApplication);
  return 0;
}
