// The ownership of a loaded module and the test seam of the search folder, the same on
// every platform; loading, lookup and release are the backends'.
#include <mutex>
#include <utility>

#include "platform/module.h"
#include "platform/test_seams.h"

namespace plat {
namespace {

// Guarded: a test may set the folder while another thread loads.
std::mutex searchFolderMutex;
std::u16string searchFolder;

}  // namespace

void SetModuleSearchFolderForTests(std::u16string_view folder) {
  std::lock_guard lock(searchFolderMutex);
  searchFolder = folder;
}

std::u16string ModuleSearchFolderForTests() {
  std::lock_guard lock(searchFolderMutex);
  return searchFolder;
}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

LoadedModule::~LoadedModule() {
  Reset();
}

}  // namespace plat
