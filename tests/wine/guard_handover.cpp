// guard_handover early | started
// Who reports a fault of the main thread: with the fault handlers installed and the
// guard thread not started yet ("early"), the faulting thread itself; once the guard
// thread runs ("started"), the guard thread. The handler prints which thread it ran on
// and the process ends with exit code 0, as after any report; a line of the helper's
// own after the fault means the fault went unhandled.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/crash.h"
#include "tests/support/faults.h"

namespace {

DWORD mainThreadId = 0;

// Runs where heap and locks may be out of use: only WriteFile on the standard output.
void PrintWhereReported(const plat::FaultFacts&) {
  const char* line = GetCurrentThreadId() == mainThreadId ? "reported by the faulting thread\n"
                                                          : "reported by another thread\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(std::strlen(line)), &written,
            nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const bool started = std::wcscmp(argv[1], L"started") == 0;
  if (!started && std::wcscmp(argv[1], L"early") != 0) return 2;
  mainThreadId = GetCurrentThreadId();
  plat::InstallFaultHandlers(&PrintWhereReported);
  if (started) plat::StartGuardThread();
  test_support::WriteToAnUnmappedAddress();
  std::puts("the fault went unhandled");
  return 1;
}
