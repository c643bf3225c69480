// The seams as test programs link them: each answers what a test set through the
// controls of platform/test_seams.h (platform/seams.h tells the seams).
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/seams.h"
#include "platform/test_seams.h"

namespace plat {
namespace {

// Guarded: a test may arm a fault while another thread of the code under test writes.
std::mutex faultMutex;
FileFault armedFault = FileFault::kNone;
int armedTimes = 0;

// Guarded: a test may set the folder while another thread loads.
std::mutex searchFolderMutex;
std::u16string searchFolder;

std::atomic<unsigned> codePageForTests{0};

std::mutex nameWordsMutex;
std::deque<std::uint32_t> pinnedNameWords;

}  // namespace

bool TakeFileFault(FileFault fault) {
  std::lock_guard lock(faultMutex);
  if (armedFault != fault || armedTimes <= 0) return false;
  if (--armedTimes == 0) armedFault = FileFault::kNone;
  return true;
}

void InjectFileFault(FileFault fault, int times) {
  std::lock_guard lock(faultMutex);
  armedFault = times > 0 ? fault : FileFault::kNone;
  armedTimes = fault == FileFault::kNone ? 0 : times;
}

void SetModuleSearchFolderForTests(std::u16string_view folder) {
  std::lock_guard lock(searchFolderMutex);
  searchFolder = folder;
}

std::u16string ModuleSearchFolderForTests() {
  std::lock_guard lock(searchFolderMutex);
  return searchFolder;
}

void SetAnsiCodePageForTests(unsigned codePage) {
  codePageForTests.store(codePage, std::memory_order_relaxed);
}

unsigned AnsiCodePageForTests() {
  return codePageForTests.load(std::memory_order_relaxed);
}

void PinNewFileNamesForTests(std::span<const std::uint32_t> words) {
  std::lock_guard lock(nameWordsMutex);
  pinnedNameWords.assign(words.begin(), words.end());
}

std::optional<std::uint32_t> NameWordForTests() {
  std::lock_guard lock(nameWordsMutex);
  if (pinnedNameWords.empty()) return std::nullopt;
  const std::uint32_t word = pinnedNameWords.front();
  pinnedNameWords.pop_front();
  return word;
}

}  // namespace plat
