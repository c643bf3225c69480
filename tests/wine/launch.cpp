// Starts a program with exactly the command line in RAVIRIZ_COMMAND_LINE, waits for it
// and ends with its exit code. Wine would otherwise quote and escape the arguments it is
// given, and the program under test reads its command line as the starter wrote it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/wine/owned_handle.h"

int wmain() {
  const DWORD length = GetEnvironmentVariableW(L"RAVIRIZ_COMMAND_LINE", nullptr, 0);
  if (length == 0) {
    std::fputs("launch: RAVIRIZ_COMMAND_LINE is not set\n", stderr);
    return 125;
  }
  std::wstring commandLine(length, L'\0');
  GetEnvironmentVariableW(L"RAVIRIZ_COMMAND_LINE", commandLine.data(), length);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Wine answers ERROR_INTERNAL_ERROR when the new process ends before it has started,
  // before any of its own code ran (its loader failed, rarely, to set it up): that start
  // is tried again. Any other failure, or the same one three times, ends the launch.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
      break;
    }
    const DWORD error = GetLastError();
    std::fprintf(stderr, "launch: CreateProcessW failed, error %lu\n", error);
    if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts) return 126;
    Sleep(100);
  }
  const OwnedHandle thread(process.hThread);
  const OwnedHandle child(process.hProcess);
  WaitForSingleObject(child.Get(), INFINITE);
  DWORD exitCode = 127;
  GetExitCodeProcess(child.Get(), &exitCode);
  return static_cast<int>(exitCode);
}
