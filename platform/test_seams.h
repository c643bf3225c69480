// The test controls both backends share: they set what the platform's own code reads at
// its seams (platform/seams.h) in test programs, which link platform/seams/controls.cpp;
// the program links none of them. Tests reach them through the test controls of their
// backend (platform/posix/testing.h, platform/win32/testing.h).
// Backends implement: nothing; neutral (platform/seams/controls.cpp).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/seams.h"

namespace plat {

// Makes the next `times` creates, writes or closes of an ExclusiveFile fail, or the next
// writes come up short (half the bytes reach the file). A failing close releases the
// handle and gives the file up. kNameFails (POSIX) makes the naming of a file without a
// name through /proc fail, as a security module, a full quota or too many links would.
// kNone disarms.
void InjectFileFault(FileFault fault, int times = 1);

// While a folder is set, LoadedModule::Load looks in that folder only, so a test can
// choose which build of a library the code under test gets (or none). An empty folder
// restores the platform's own search.
void SetModuleSearchFolderForTests(std::u16string_view folder);

// POSIX: pins the code page AnsiCodePage gives; 0 gives the locale's back.
void SetAnsiCodePageForTests(unsigned codePage);

// POSIX: the words the names of the next new files are made of, in order, in place of
// random ones (two words a name, sixteen hex digits); random words again once they are
// used up. An empty list unpins.
void PinNewFileNamesForTests(std::span<const std::uint32_t> words);

}  // namespace plat
