// Libraries of the POSIX backend: the calls of platform/module.h over dlopen, dlsym and
// dlclose.
#include <dlfcn.h>
#include <unistd.h>

#include <utility>

#include "platform/ascii.h"
#include "platform/module.h"
#include "platform/posix/module_posix.h"
#include "platform/posix/posix_util.h"
#include "platform/process.h"
#include "platform/seams.h"
#include "platform/text.h"

namespace plat {
namespace {

std::string PathForLoad(const std::string& fileName) {
  const std::u16string folder = ModuleSearchFolderForTests();
  if (folder.empty()) return fileName;  // dlopen searches the system's folders
  return Utf16ToUtf8(folder) + '/' + fileName;
}

// RTLD_NOW: like the Windows loader, resolve everything at load time.
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL;

// Loads the file at the path, or the name from the system's folders. dlopen keeps its
// reason in a message only: a path with no file is kNotFound, a file that will not load
// kOther (ENOEXEC), and a name the system's search did not load counts as not found.
Result<void*> Open(const std::string& path) {
  if (void* handle = dlopen(path.c_str(), kLoadFlags)) return handle;
  if (path.find('/') == std::string::npos) return posix::FailureOf(ENOENT);
  if (::access(path.c_str(), F_OK) != 0) return posix::LastFailure();
  return Failure{FailureKind::kOther, ENOEXEC};
}

// The handle loaded first; a library found beside the program but refused tells more
// than the system's search does.
Result<void*> OpenBesideProgramOrFromSystem(const std::string& fileName) {
  // The program's own folder first, by its full path (the program carries no search
  // path), then the system's folders, as Windows looks in the program's folder first.
  const std::string exe = posix::NativePath(ExecutablePath()).value_or("");
  Result<void*> besideProgram = Open(exe.substr(0, exe.rfind('/') + 1) + fileName);
  if (besideProgram) return besideProgram;
  Result<void*> fromSystem = Open(fileName);
  if (fromSystem || besideProgram.error().kind == FailureKind::kNotFound) return fromSystem;
  return besideProgram;
}

}  // namespace

std::string PosixModuleFileName(std::u16string_view windowsName) {
  std::string name = Utf16ToUtf8(windowsName);
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  for (char& c : name) c = AsciiLower(c);
  return "lib" + name + ".so";
}

Result<LoadedModule> LoadedModule::Load(std::u16string_view windowsName) {
  const std::string fileName = PosixModuleFileName(windowsName);
  const std::string path = PathForLoad(fileName);
  const Result<void*> handle =
      path == fileName ? OpenBesideProgramOrFromSystem(fileName) : Open(path);
  if (!handle) return handle.error();
  return LoadedModule(*handle);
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
