// Where a test may step into the platform's own code: what the code reads at each seam.
// The program links platform/seams/none.cpp, in which every seam answers as though no
// test were there, so that no path of the program reads a test's setting; test programs
// link platform/seams/controls.cpp instead, whose answers the controls of
// platform/test_seams.h and the backends' testing.h set.
// Backends implement: nothing; both links above, chosen per program (platform/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// A fault a test may arm for the file services (platform/test_seams.h tells each).
enum class FileFault { kNone, kCreateFails, kWriteFails, kWriteShort, kCloseFails, kNameFails };

// True, using up one shot, when this fault is armed; the program: never.
bool TakeFileFault(FileFault fault);

// The only folder LoadedModule::Load looks in; the program: empty, the platform's own
// search.
std::u16string ModuleSearchFolderForTests();

// POSIX: the ANSI code page AnsiCodePage gives; the program: 0, the locale's.
unsigned AnsiCodePageForTests();

// POSIX: the next word of a new file's random name, taken from those a test pinned; the
// program: nothing, a random word.
std::optional<std::uint32_t> NameWordForTests();

}  // namespace plat
