// The framework's critical section: a process-wide lock for short sections.
// Backends implement: every declaration here.
#pragma once

#include <memory>

namespace plat {

class TCriticalSection {
 public:
  TCriticalSection();
  ~TCriticalSection();
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter();
  void Leave();
  // BasicLockable, so std::lock_guard and std::scoped_lock take it.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
