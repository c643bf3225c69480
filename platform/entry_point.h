// One entry point of a library loaded at run time (platform/module.h), bound by name.
// Backends implement: nothing; neutral, header only.
#pragma once

#include "platform/module.h"

namespace plat {

// One entry point of a library, bound by name and typed as the caller declares it: null
// until Resolve finds it in a loaded library, and again after Clear, so that no pointer
// into a freed library survives.
template <typename FunctionPointer>
class EntryPoint {
 public:
  explicit constexpr EntryPoint(const char* name) : name_(name) {}

  void Resolve(const LoadedModule& library) {
    function_ = library.Function<FunctionPointer>(name_);
  }
  void Clear() { function_ = nullptr; }

  const char* Name() const { return name_; }
  explicit operator bool() const { return function_ != nullptr; }
  // The resolved function; null when it is not resolved.
  FunctionPointer Get() const { return function_; }

 private:
  const char* name_;
  FunctionPointer function_ = nullptr;
};

}  // namespace plat
