// The test seams both backends share, kept with the neutral code of their concern
// (platform/files.cpp, platform/module.cpp). Tests set them through the test controls of
// their backend (platform/posix/testing.h, platform/win32/testing.h); the program never
// does, and no header of the platform interface declares them.
// Backends implement: nothing; neutral (platform/files.cpp, platform/module.cpp).
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Makes the next `times` creates, writes or closes of an ExclusiveFile fail, or the next
// writes come up short (half the bytes reach the file). A failing close releases the
// handle and gives the file up. kNameFails (POSIX) makes the naming of a file without a
// name through /proc fail, as a security module, a full quota or too many links would.
// kNone disarms.
enum class FileFault { kNone, kCreateFails, kWriteFails, kWriteShort, kCloseFails, kNameFails };
void InjectFileFault(FileFault fault, int times = 1);

// While a folder is set, LoadedModule::Load looks in that folder only, so a test can
// choose which build of a library the code under test gets (or none). An empty folder
// restores the platform's own search.
void SetModuleSearchFolderForTests(std::u16string_view folder);
// For the module backends: the folder set; empty when none is.
std::u16string ModuleSearchFolderForTests();

}  // namespace plat
