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

// The units in the order they depend on one another. The runtime's own first step,
// taking the process command line, has already happened in the process entry.
constexpr std::array kUnits{
    plat::TUnit{&InitializeCrashReport, &FinalizeCrashReport},
    plat::TUnit{&plat::InitializeForms, &plat::FinalizeForms},                // Application, Screen
    plat::TUnit{&InitializeQxHint, &FinalizeQxHint},                          // GlobalHint
    plat::TUnit{&InitializeMyHTMLHelp, &FinalizeMyHTMLHelp},                  // the help handler
    plat::TUnit{&plat::InitializeComForThread, &plat::FinalizeComForThread},  // shell units
    plat::TUnit{&InitializeMytool, &FinalizeMytool},
    plat::TUnit{nullptr, &FinalizeMain},
};

}  // namespace

int RunWithUnits() {
  plat::RunUnits(kUnits, &RunApplication);
  return 0;
}
