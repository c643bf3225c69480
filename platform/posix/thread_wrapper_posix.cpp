// The program's own pthread_create, which gives every thread started once the fault
// handlers are installed its alternate signal stack before it runs anything else: the
// program's own threads, and (the program exports this definition) those of the
// libraries it loads. Without one, a thread's stack overflow could not run the handler
// and would end the process unseen.
//
// Linked only into the program (and the tests that test it on purpose), never into the
// static library rz_platform: a test or tool that links the platform keeps the system's
// pthread_create. Left out of builds with a static sanitizer runtime, whose interceptors
// it would replace (RAVIRIZ_THREAD_WRAPPER, CMakeLists.txt).
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

#include "platform/posix/thread_stack_posix.h"

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// The definition this one stands in front of: the C library's, or a sanitizer's
// interceptor; none in a program linked statically, which has no dynamic loader.
Create NextCreate() {
  static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) noexcept {
  const Create next = NextCreate();
  if (next == nullptr) return EAGAIN;  // no thread can be started: said, never a crash
  if (!plat::posix::FaultHandlersInstalled()) return next(thread, attributes, routine, argument);
  void* block = plat::posix::NewThreadStackBlock(routine, argument);
  if (block == nullptr) return next(thread, attributes, routine, argument);
  const int result = next(thread, attributes, &plat::posix::StartWithAlternateStack, block);
  if (result != 0) plat::posix::FreeThreadStackBlock(block);
  return result;
}
