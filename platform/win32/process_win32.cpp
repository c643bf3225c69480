#include "platform/process.h"
#include "platform/win32/wide_win32.h"

namespace plat {

std::u16string ProcessCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return win32::FromWide(line, wcslen(line));
}

// Windows keeps the command line itself.
void CaptureCommandLine(int, const char* const*) {}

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
