// Process facts and services.
// Backends implement: every declaration here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace plat {

// The process command line as the starter wrote it (GetCommandLineW). On POSIX the line
// the program set with SetProcessCommandLine, empty until it does.
std::u16string ProcessCommandLine();
// Wipes the process's own copy of the command line, for once the program has taken it:
// on POSIX the line set; on Windows the text GetCommandLineW returns and the runtime's
// argument strings.
void WipeProcessCommandLine();

// POSIX only (Windows keeps its command line itself, and its backend ignores these or
// answers with nothing):
// Records argv, for TakeCapturedArguments and ProgramPath.
void CaptureArguments(int argc, const char* const* argv);
// The captured arguments, the program's own first, as the system's bytes; the backend's
// copy is wiped and given up, so a second call gets none.
Wiped<std::vector<std::string>> TakeCapturedArguments();
// Sets the line ProcessCommandLine gives from now on, from the system's bytes: decoded
// as UTF-8, a byte that is not UTF-8 kept as the lone surrogate U+DC80 ... U+DCFF, so
// that a path hands the file system the very bytes it was given. The caller wipes its
// `line`; the backend keeps no other copy of it.
void SetProcessCommandLine(std::string_view line);
// Overwrites the argument strings after the program's own in place, so that the
// process's argument list (/proc/PID/cmdline, ps) no longer shows them.
void WipeArguments(int argc, char** argv);

// Full path of the program's executable (GetModuleFileNameW; /proc/self/exe on POSIX,
// decoded as the command line is).
std::u16string ExecutablePath();
// The program's path as the starter named it (Application.ExeName). On Windows the
// executable's path. On POSIX argv[0] when it holds a '/', made absolute without
// following a symbolic link in its last component, so that a link to the program counts
// as a copy standing where the link stands; else the executable's path.
std::u16string ProgramPath();
// The platform's path delimiter: '\' on Windows, '/' on POSIX.
char16_t PathDelimiter();

void Sleep(std::uint32_t milliseconds);
// Milliseconds since an arbitrary start, wrapping at 2^32 (GetTickCount).
std::uint32_t GetTickCount();
// IsDebuggerPresent; on POSIX, TracerPid in /proc/self/status is not 0.
bool IsDebuggerPresent();

}  // namespace plat
