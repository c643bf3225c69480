// The alternate signal stacks (thread_stack_posix.cpp): the main thread's, and that of
// every thread started through the program's wrapper of pthread_create
// (thread_wrapper_posix.cpp) once the fault handlers (crash_posix.cpp) are installed; not
// part of the platform interface.
#pragma once

namespace plat::posix {

// Installs the main thread's alternate stack, which lives as long as the process.
void InstallMainAlternateStack() noexcept;

// Whether InstallFaultHandlers has run: threads started from then on get a stack.
bool FaultHandlersInstalled() noexcept;

// A fresh block for a new thread: a guard page, then its alternate stack, whose top holds
// what the thread is to run; nullptr when the system has no memory for it.
void* NewThreadStackBlock(void* (*routine)(void*), void* argument) noexcept;
// Gives back a block whose thread never started.
void FreeThreadStackBlock(void* block) noexcept;

// The start routine of a thread given such a block: installs the alternate stack, runs
// what the block holds, and removes the stack again (only when it is still the one
// installed) when the thread ends, by returning, pthread_exit or cancellation.
void* StartWithAlternateStack(void* block);

}  // namespace plat::posix
