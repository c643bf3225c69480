// The alternate signal stacks of the POSIX backend: the main thread's, in storage of its
// own, and one for every thread started through the program's wrapper of pthread_create
// (thread_wrapper_posix.cpp), mapped below a guard page and given back when the thread
// ends.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

#include "platform/cold_storage.h"
#include "platform/posix/thread_stack_posix.h"

namespace plat {
namespace {

constexpr std::size_t kAlternateStackSize = 256 * 1024;

alignas(16) RAVIRIZ_COLD_STORAGE char mainAlternateStack[kAlternateStackSize];

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// A thread's alternate stack: a guard page, then the stack. Until the thread runs, the
// stack's top holds what it is to run.
struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
};

std::size_t ThreadStackBlockSize() {
  return PageSize() + kAlternateStackSize;
}

ThreadStart* StartRecordOf(void* block) {
  return reinterpret_cast<ThreadStart*>(static_cast<char*>(block) + ThreadStackBlockSize()) - 1;
}

// The calling thread's alternate stack, given back when the thread ends (returning,
// pthread_exit or cancellation all unwind through here). Only the stack it installed is
// removed: one that the thread's own code put in its place meanwhile stays.
class ThreadAlternateStack {
 public:
  explicit ThreadAlternateStack(void* block) : block_(block) {
    stack_t alternate{};
    alternate.ss_sp = StackOf(block);
    alternate.ss_size = kAlternateStackSize;
    ::sigaltstack(&alternate, nullptr);
  }
  ThreadAlternateStack(const ThreadAlternateStack&) = delete;
  ThreadAlternateStack& operator=(const ThreadAlternateStack&) = delete;
  // The block is given back in any case: the thread runs on its own stack here, not on
  // this one, whether it is still installed or another has taken its place.
  ~ThreadAlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_sp == StackOf(block_)) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
    }
    ::munmap(block_, ThreadStackBlockSize());
  }

 private:
  static void* StackOf(void* block) { return static_cast<char*>(block) + PageSize(); }

  void* block_;
};

}  // namespace

void posix::InstallMainAlternateStack() noexcept {
  stack_t alternate{};
  alternate.ss_sp = mainAlternateStack;
  alternate.ss_size = sizeof mainAlternateStack;
  ::sigaltstack(&alternate, nullptr);
}

void* posix::NewThreadStackBlock(void* (*routine)(void*), void* argument) noexcept {
  void* block = ::mmap(nullptr, ThreadStackBlockSize(), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  ::mprotect(block, PageSize(), PROT_NONE);
  *StartRecordOf(block) = ThreadStart{routine, argument};
  return block;
}

void posix::FreeThreadStackBlock(void* block) noexcept {
  ::munmap(block, ThreadStackBlockSize());
}

void* posix::StartWithAlternateStack(void* block) {
  const ThreadStart start = *StartRecordOf(block);
  const ThreadAlternateStack stack(block);
  return start.routine(start.argument);
}

}  // namespace plat
