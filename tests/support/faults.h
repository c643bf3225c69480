// A fault made on purpose, for the crash tests of both builds.
#pragma once

#include <cstdint>

namespace test_support {

// Not watched by ThreadSanitizer: two threads writing the same address at once is what
// one test asks for, not a race to report before the fault.
[[gnu::no_sanitize_thread]] inline void WriteToAnUnmappedAddress() {
  // Through a volatile pointer: the compiler may neither see nor drop the write.
  int* volatile target = reinterpret_cast<int*>(std::uintptr_t{16});
  *target = 1;
}

}  // namespace test_support
