// What the fault handlers (crash_posix.cpp) lend the freeze watch
// (freeze_watch_posix.cpp): a signal's action and the stack a signal interrupted; not
// part of the platform interface.
#pragma once

#include <signal.h>

#include "platform/crash.h"

namespace plat::posix {

// Sets the handler of a signal, run on the thread's alternate stack; `flags` add to
// SA_SIGINFO | SA_ONSTACK.
void SetSignalAction(int signal, void (*handler)(int, siginfo_t*, void*), int flags);

// The interrupted code's stack, from its instruction outward (async-signal-safe): the
// handler's own frames and the signal trampoline go.
void CaptureInterruptedStack(const void* signalContext, StackTrace& trace) noexcept;

}  // namespace plat::posix
