#include <mutex>

#include "platform/sync.h"

namespace plat {

struct TCriticalSection::Impl {
  std::recursive_mutex mutex;  // a critical section may be re-entered by its owner
};

TCriticalSection::TCriticalSection() : impl_(std::make_unique<Impl>()) {}
TCriticalSection::~TCriticalSection() = default;
void TCriticalSection::Enter() {
  impl_->mutex.lock();
}
void TCriticalSection::Leave() {
  impl_->mutex.unlock();
}

}  // namespace plat
