#include <dlfcn.h>

#include <utility>

#include "platform/ascii.h"
#include "platform/module.h"
#include "platform/posix/module_posix.h"
#include "platform/posix/posix_util.h"
#include "platform/process.h"
#include "platform/test_seams.h"
#include "platform/text.h"

namespace plat {
namespace {

std::string PathForLoad(const std::string& fileName) {
  const std::u16string folder = ModuleSearchFolderForTests();
  if (folder.empty()) return fileName;  // dlopen searches the system's folders
  return Utf16ToUtf8(folder) + '/' + fileName;
}

}  // namespace

std::string PosixModuleFileName(std::u16string_view windowsName) {
  std::string name = Utf16ToUtf8(windowsName);
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  for (char& c : name) c = AsciiLower(c);
  return "lib" + name + ".so";
}

LoadedModule LoadedModule::Load(std::u16string_view windowsName) {
  const std::string fileName = PosixModuleFileName(windowsName);
  // RTLD_NOW: like the Windows loader, resolve everything at load time.
  constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;
  const std::string path = PathForLoad(fileName);
  if (path == fileName) {
    // The program's own folder first, by its full path (the program carries no search
    // path), then the system's folders, as Windows looks in the program's folder first.
    const std::string exe = posix::NativePath(ExecutablePath()).value_or("");
    const std::string besideProgram = exe.substr(0, exe.rfind('/') + 1) + fileName;
    if (void* handle = dlopen(besideProgram.c_str(), kFlags)) return LoadedModule(handle);
  }
  return LoadedModule(dlopen(path.c_str(), kFlags));
}

void* LoadedModule::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void LoadedModule::Reset() {
  if (!handle_) return;
  // Cleared only once dlclose has returned: a library's unload may wait for threads of
  // its own that still read this handle (a dial notifier, for one).
  dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace plat
