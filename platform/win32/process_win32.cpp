#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/process.h"
#include "platform/win32/wide_win32.h"

namespace plat {

std::u16string ProcessCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return win32::FromWide(line, wcslen(line));
}

// The text GetCommandLineW and GetCommandLineA return is the process's own copy; the
// runtime's argument strings were parsed from it before the program entry.
void WipeProcessCommandLine() {
  wchar_t* wide = GetCommandLineW();
  SecureZeroMemory(wide, wcslen(wide) * sizeof(wchar_t));
  char* ansi = GetCommandLineA();
  SecureZeroMemory(ansi, strlen(ansi));
  for (int i = 1; i < __argc; ++i) {
    if (__wargv && __wargv[i]) SecureZeroMemory(__wargv[i], wcslen(__wargv[i]) * sizeof(wchar_t));
    if (__argv && __argv[i]) SecureZeroMemory(__argv[i], strlen(__argv[i]));
  }
}

// Windows keeps the command line itself.
void CaptureArguments(int, const char* const*) {}
Wiped<std::vector<std::string>> TakeCapturedArguments() {
  return {};
}
void SetProcessCommandLine(std::string_view) {}
void WipeArguments(int, char**) {}

std::u16string ExecutablePath() {
  // GetModuleFileNameW truncates silently when the buffer is too small: grow until it fits.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return win32::FromWide(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::u16string ProgramPath() {
  return ExecutablePath();
}

char16_t PathDelimiter() {
  return u'\\';
}

void Sleep(std::uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

std::uint32_t GetTickCount() {
  return ::GetTickCount();
}

bool IsDebuggerPresent() {
  return ::IsDebuggerPresent() != FALSE;
}

}  // namespace plat
