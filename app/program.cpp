#include "app/program.h"

#include <array>

#include "app/crashReport.h"
#include "app/main.h"
#include "common/mytool.h"
#include "help/myHTMLHelp.h"
#include "hint/qxHint.h"
#include "platform/forms.h"
#include "platform/ui.h"
#include "platform/units.h"

namespace {

// The units in the order they depend on one another. The runtime's own first step,
// taking the process command line, has already happened in the platform's entry.
constexpr std::array kUnits{
    plat::TUnit{"crashReport", &InitializeCrashReport, &FinalizeCrashReport},
    plat::TUnit{"Forms", &plat::InitializeForms, &plat::FinalizeForms},
    plat::TUnit{"qxHint", &InitializeQxHint, &FinalizeQxHint},
    plat::TUnit{"myHTMLHelp", &InitializeMyHTMLHelp, &FinalizeMyHTMLHelp},
    plat::TUnit{"ShellApi", &plat::InitializeComForThread, &plat::FinalizeComForThread},
    plat::TUnit{"mytool", &InitializeMytool, &FinalizeMytool},
    plat::TUnit{"main", nullptr, &FinalizeMain},
};

}  // namespace

int RunProgram() {
  plat::RunUnits(kUnits, &ProgramEntry);
  return 0;
}
