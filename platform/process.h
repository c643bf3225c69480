// Process facts and services.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The process command line as the starter wrote it (GetCommandLineW). On POSIX it is
// rebuilt from argv, captured by CaptureCommandLine: argv[0] in double quotes; each
// later argument left bare when it is a switch word ('/' or '-' followed by ASCII
// letters only) or already begins and ends with a double quote, otherwise enclosed in
// double quotes; joined by single blanks; bytes decoded as UTF-8, a byte that is not
// UTF-8 kept as the lone surrogate U+DC80 ... U+DCFF, so that a path hands the file
// system the very bytes it was given.
std::u16string ProcessCommandLine();
// POSIX only: records argv for ProcessCommandLine; the Windows backend ignores it.
void CaptureCommandLine(int argc, const char* const* argv);
// The rule above, on its own, for tests.
std::u16string CommandLineFromArguments(int argc, const char* const* argv);

// Full path of the program's executable (GetModuleFileNameW); on POSIX decoded as the
// command line is.
std::u16string ExecutablePath();
// The platform's path delimiter: '\' on Windows, '/' on POSIX.
char16_t PathDelimiter();

void Sleep(std::uint32_t milliseconds);
// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
std::uint32_t GetTickCount();
// IsDebuggerPresent; on POSIX, TracerPid in /proc/self/status is not 0.
bool IsDebuggerPresent();

}  // namespace plat
