// How the POSIX backend names a library file; for its module loading and for tests that
// lay out a library where the program will look for it. Not part of the platform
// interface.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The shared-object file name for a Windows library name: lower case, "lib" in front,
// the extension replaced by ".so". Only the last path component is mapped.
std::string PosixModuleFileName(std::u16string_view windowsName);

}  // namespace plat
