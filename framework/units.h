// Explicit unit initialisation and finalisation around the program entry.
//
// The units of the program are listed once, in the order in which they depend on one
// another. Each is initialised in that order before the entry runs; after the entry the
// application's components are destroyed (so a form's destruction handler still finds
// every unit alive), then the units are finalised in reverse order. Nothing relies on
// the order of static initialisers across files.
#pragma once

#include <functional>
#include <span>

namespace framework {

struct TUnit {
  void (*initialize)();  // may be nullptr
  void (*finalize)();    // may be nullptr
};

// Runs the units and the entry as described above. A unit whose initialisation throws
// is not finalised; the ones before it are, in reverse order, and the exception passes.
void RunUnits(std::span<const TUnit> units, const std::function<void()>& entry);

}  // namespace framework
