// The ownership of a loaded module, the same on every platform; loading, lookup and
// release are the backends'.
#include <utility>

#include "platform/module.h"

namespace plat {

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

LoadedModule::~LoadedModule() {
  Reset();
}

}  // namespace plat
