#include "framework/units.h"

#include <span>

#include "framework/forms.h"

namespace framework {

namespace {

// Finalises, in reverse order, the units that were initialised.
class InitialisedUnits {
 public:
  explicit InitialisedUnits(std::span<const TUnit> units) : units_(units) {}
  InitialisedUnits(const InitialisedUnits&) = delete;
  InitialisedUnits& operator=(const InitialisedUnits&) = delete;
  ~InitialisedUnits() {
    // Reverse iterators rather than views::reverse, which clang 14 (the fuzz build)
    // cannot compile against libstdc++ 12.
    const std::span<const TUnit> initialised = units_.first(count_);
    for (auto unit = initialised.rbegin(); unit != initialised.rend(); ++unit) {
      if (unit->finalize) unit->finalize();
    }
  }
  void InitializeAll() {
    for (const TUnit& unit : units_) {
      if (unit.initialize) unit.initialize();
      ++count_;
    }
  }

 private:
  std::span<const TUnit> units_;
  std::size_t count_ = 0;
};

// The runtime's exit procedure: the application's components go before any unit.
class ApplicationComponents {
 public:
  ApplicationComponents() = default;
  ApplicationComponents(const ApplicationComponents&) = delete;
  ApplicationComponents& operator=(const ApplicationComponents&) = delete;
  ~ApplicationComponents() {
    if (Application) Application->DestroyComponents();
  }
};

}  // namespace

void RunUnits(std::span<const TUnit> units, const std::function<void()>& entry) {
  InitialisedUnits initialised(units);
  initialised.InitializeAll();
  ApplicationComponents components;
  entry();
}

}  // namespace framework
