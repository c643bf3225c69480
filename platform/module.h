// Libraries loaded at run time (LoadLibraryW / GetProcAddress / FreeLibrary).
//
// A library is named as on Windows ("RASAPI32.DLL", "HHCTRL.OCX"). The POSIX backend
// maps that name to a shared-object file name (lower case, "lib" prefix, extension
// replaced by ".so": "RASAPI32.DLL" -> "librasapi32.so") and loads it with dlopen;
// the program's RUNPATH holds $ORIGIN, so a library beside the program is found.
// Backends implement: LoadedModule's Load, Symbol and Reset; its ownership is neutral
// (platform/module.cpp).
#pragma once

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace plat {

// Owns one reference to a loaded library and releases it on destruction, or nothing.
class LoadedModule {
 public:
  LoadedModule() = default;
  // Loads the library by its Windows file name; the failure when it cannot be loaded:
  // kNotFound when no such library is found, kOther when one is found but will not load
  // (another architecture, a missing dependency), with the system's code.
  static Result<LoadedModule> Load(std::u16string_view windowsName);

  LoadedModule(LoadedModule&& other) noexcept;
  LoadedModule& operator=(LoadedModule&& other) noexcept;
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule();

  bool IsLoaded() const { return handle_ != nullptr; }
  explicit operator bool() const { return IsLoaded(); }
  // The platform's module handle (HMODULE or the dlopen handle); null when empty.
  void* Handle() const { return handle_; }

  // Address of an exported symbol; null when it is not exported or nothing is loaded.
  void* Symbol(const char* name) const;
  // The same, typed as the function pointer type the caller declares.
  template <typename FunctionPointer>
  FunctionPointer Function(const char* name) const {
    return reinterpret_cast<FunctionPointer>(Symbol(name));
  }

  // Frees the library now (FreeLibrary) and leaves the object empty.
  void Reset();

 private:
  explicit LoadedModule(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace plat
