// Libraries of the Windows backend: the calls of platform/module.h over LoadLibraryExW,
// GetProcAddress and FreeLibrary.
#include <utility>

#include "platform/module.h"
#include "platform/seams.h"
#include "platform/win32/wide_win32.h"

namespace plat {
namespace {

// The program's folder and the system folders, never the current directory or PATH: a
// library planted in whatever folder the host starts us from must not be loaded. Systems
// without the search flags (an unpatched Windows 7) take the loader's classic order.
HMODULE LoadFromSafeFolders(const std::wstring& name) {
  HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    module = LoadLibraryW(name.c_str());
  }
  return module;
}

}  // namespace

Result<LoadedModule> LoadedModule::Load(std::u16string_view windowsName) {
  const std::u16string folder = ModuleSearchFolderForTests();
  HMODULE module;
  if (folder.empty()) {
    module = LoadFromSafeFolders(win32::Wide(windowsName));
  } else {
    std::u16string path = folder;
    if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += windowsName;
    module = LoadLibraryW(win32::Wide(path).c_str());
  }
  if (module == nullptr) return win32::LastFailure();
  return LoadedModule(module);
}

void* LoadedModule::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void LoadedModule::Reset() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

}  // namespace plat
