// The Windows program's resources: RCDATA resources of its own module.
#include <string>

#include "platform/resources.h"
#include "platform/win32/windows_win32.h"

namespace plat {

// The view points into the program's mapped image, so nothing is copied or freed and it lasts as
// long as the process. A name with no resource gives an empty view.
std::string_view EmbeddedResource(std::string_view name) {
  const HMODULE program = GetModuleHandleW(nullptr);
  const std::wstring wideName(name.begin(), name.end());  // ASCII
  const HRSRC found = FindResourceW(program, wideName.c_str(), RT_RCDATA);
  if (found == nullptr) return {};
  const HGLOBAL loaded = LoadResource(program, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return std::string_view(static_cast<const char*>(data), SizeofResource(program, found));
}

}  // namespace plat
