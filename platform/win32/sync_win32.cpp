#include "platform/sync.h"
#include "platform/win32/windows_win32.h"

namespace plat {

// A CRITICAL_SECTION is re-entrant for its owning thread, as the framework's class is.
struct TCriticalSection::Impl {
  Impl() { InitializeCriticalSection(&section); }
  ~Impl() { DeleteCriticalSection(&section); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  CRITICAL_SECTION section;
};

TCriticalSection::TCriticalSection() : impl_(std::make_unique<Impl>()) {}
TCriticalSection::~TCriticalSection() = default;
void TCriticalSection::Enter() {
  EnterCriticalSection(&impl_->section);
}
void TCriticalSection::Leave() {
  LeaveCriticalSection(&impl_->section);
}

}  // namespace plat
