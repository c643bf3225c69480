// Watches that the main thread still handles its messages. It posts a message to a window
// of the main thread and waits for the main thread to handle it: a main thread asleep in
// its message wait (as during a dial) answers at once, one stuck inside a call does not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/ui.h"

class FreezeWatchdog {
 public:
  // Made on the main thread, whose window answers. `onFreeze` runs on the watchdog's
  // thread once a message has stayed unanswered for `timeout`; it is not expected back.
  FreezeWatchdog(std::chrono::milliseconds timeout, void (*onFreeze)());
  FreezeWatchdog(const FreezeWatchdog&) = delete;
  FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;
  // Stops the thread and destroys the window; on the main thread.
  ~FreezeWatchdog();

 private:
  void Watch();
  void Answer(std::uintptr_t sequence);

  const std::chrono::milliseconds timeout_;
  void (*const onFreeze_)();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uintptr_t answered_ = 0;
  bool stopping_ = false;
  plat::HWND window_ = nullptr;
  std::thread thread_;
};
