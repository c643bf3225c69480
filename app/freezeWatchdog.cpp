#include "app/freezeWatchdog.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kWatchdogMessage = 0x8000;  // WM_APP: private to the window
// Pause between an answer and the next message: a freeze is seen within the timeout
// plus this.
constexpr std::chrono::milliseconds kCheckInterval{1000};

}  // namespace

FreezeWatchdog::FreezeWatchdog(std::chrono::milliseconds timeout, void (*onFreeze)())
    : timeout_(timeout), onFreeze_(onFreeze) {
  window_ = plat::CreateMessageWindow(
      [this](plat::HWND window, std::uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam) {
        if (message != kWatchdogMessage)
          return plat::DefWindowProcW(window, message, wParam, lParam);
        Answer(wParam);
        return plat::LRESULT{0};
      });
  // Without a window nothing can answer, and every run would count as frozen.
  if (window_) thread_ = std::thread(&FreezeWatchdog::Watch, this);
}

FreezeWatchdog::~FreezeWatchdog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (window_) plat::DestroyWindow(window_);
}

void FreezeWatchdog::Answer(std::uintptr_t sequence) {
  {
    std::lock_guard lock(mutex_);
    answered_ = std::max(answered_, sequence);
  }
  changed_.notify_all();
}

void FreezeWatchdog::Watch() {
  std::unique_lock lock(mutex_);
  for (std::uintptr_t sequence = 1; !stopping_; ++sequence) {
    lock.unlock();
    plat::PostMessageW(window_, kWatchdogMessage, static_cast<plat::WPARAM>(sequence), 0);
    lock.lock();
    const bool answered =
        changed_.wait_for(lock, timeout_, [&] { return stopping_ || answered_ >= sequence; });
    if (!answered) {
      lock.unlock();
      onFreeze_();
      return;
    }
    changed_.wait_for(lock, std::min(kCheckInterval, timeout_), [&] { return stopping_; });
  }
}
