// The seams as the program links them: every one answers as though no test were there
// (platform/seams.h).
#include "platform/seams.h"

namespace plat {

bool TakeFileFault(FileFault) {
  return false;
}

std::u16string ModuleSearchFolderForTests() {
  return {};
}

unsigned AnsiCodePageForTests() {
  return 0;
}

std::optional<std::uint32_t> NameWordForTests() {
  return std::nullopt;
}

}  // namespace plat
