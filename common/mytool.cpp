// mytool: the unit's start and stop, and the state it owns between them.
#include <memory>

#include "common/mytool.h"

plat::TCriticalSection* FileWriteLock = nullptr;

namespace {

std::unique_ptr<plat::TCriticalSection> fileWriteLockOwner;

}  // namespace

void InitializeMytool() {
  fileWriteLockOwner = std::make_unique<plat::TCriticalSection>();
  FileWriteLock = fileWriteLockOwner.get();
  ResetDefaultFontCaches();
}

void FinalizeMytool() {
  FileWriteLock = nullptr;
  fileWriteLockOwner.reset();
  ResetDefaultFontCaches();
}
