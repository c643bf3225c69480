// A Remote Access library for the crash tests whose RasEnumEntriesA faults on threads
// of its own, as a library might: RAVIRIZ_THREAD_FAULT names how.
//   write       one thread writes to an address no process maps (the default)
//   overflow    one thread calls itself until its stack runs out
//   two-writes  two threads write to such an address at the same moment
// The calling thread waits for them; the process is expected to end meanwhile.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/library_abi.h"
#include "tests/support/faults.h"

namespace {

using test_support::WriteToAnUnmappedAddress;

volatile bool keepRecursing = true;

int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return keepRecursing ? Recurse(depth + 1) + frame[0] : 0;
}

}  // namespace

RZ_EXPORT std::uint32_t RZ_STDCALL RasEnumEntriesA(const char*, const char*, void*, std::uint32_t*,
                                                   std::uint32_t*) {
  const char* how = std::getenv("RAVIRIZ_THREAD_FAULT");
  const std::string_view mode = how ? how : "write";
  std::vector<std::thread> threads;
  if (mode == "overflow") {
    threads.emplace_back([] { Recurse(0); });
  } else if (mode == "two-writes") {
    static std::atomic<int> ready{0};
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        WriteToAnUnmappedAddress();
      });
    }
  } else {
    threads.emplace_back(&WriteToAnUnmappedAddress);
  }
  for (std::thread& thread : threads) thread.join();
  return 0;
}
