// What the crash reporter needs of the system: catching faults, reading stacks and the
// loaded modules, writing a report file and ending the process.
//
// Whatever runs once a fault or a freeze has been seen takes neither the heap nor a lock
// that the failed thread might hold: it works in fixed storage and calls the system
// directly (on POSIX only async-signal-safe calls); text is put together with FixedText
// (platform/fixed_text.h).
// Backends implement: every declaration here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace plat {

inline constexpr std::size_t kMaxStackFrames = 64;

// Code addresses, innermost first.
struct StackTrace {
  std::uintptr_t frames[kMaxStackFrames] = {};
  std::size_t count = 0;
};

// A fault as the system reports it.
struct FaultFacts {
  const char* kind = "";       // "access violation", "stack overflow", ...: static text
  char detail[128] = {};       // the system's code and what it adds ("SIGSEGV (11), ...")
  std::uintptr_t address = 0;  // the faulting instruction; 0 when unknown
  StackTrace stack;            // from the faulting instruction outward
};

// One failure ends the process with one report. Who keeps which promise:
// - the backend claims the report (ClaimFinalReport) for every fault and freeze it
//   catches, before it writes anything shared, and only then calls the handler;
// - the application claims it for the failures it catches itself (an exception that
//   nothing caught), before it writes its report;
// - ClaimFinalReport holds the one wait: a failure on another thread than the
//   claimant's waits there for the report (at most kFinalReportWaitMs), then the process
//   ends; a failure on the claimant's own thread (inside its report) ends it at once.
inline constexpr std::uint32_t kFinalReportWaitMs = 10000;
// Returns only to the first caller of the process; async-signal-safe.
void ClaimFinalReport() noexcept;

// Receives the first fault of the process, after the claim, on a thread that may use
// neither the heap nor locks. The process ends when it returns.
using FaultHandler = void (*)(const FaultFacts& facts);

// Installs the handlers for good (the process's end removes them) and remembers the
// calling thread as the main thread.
// Windows: the process error mode without fault or critical-error dialogs, an
// unhandled-exception filter that hands the fault to the guard thread once it runs (so a
// stack overflow is reported from a full stack; before then the faulting thread reports
// it itself; a first-chance handler takes a stack overflow before the
// system searches the exhausted stack for a handler; every thread, the main one and each
// started from then on, keeps stack back for it before it runs anything else), the C
// runtime's invalid-parameter and pure-call handlers and its abort signal. POSIX: SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT on an alternate signal stack, one for the main thread and one for
// every thread started through pthread_create from then on (the program's and its libraries'), set
// up before the thread runs anything else; and SIGPIPE ignored, so a line written into a closed
// pipe never ends the process.
void InstallFaultHandlers(FaultHandler handler);

// Starts the thread that takes fault reports over and watches for a freeze, after
// InstallFaultHandlers (Windows; POSIX needs none: its reports are made on the faulting
// or frozen thread). Call it once the process has initialised COM and made its first
// window, and before anything that may freeze runs: under Wine, a second thread that
// exists while those are set up makes them about 10 ms dearer, 7 % of a short run.
// Until it runs, a freeze of the main thread goes unseen on Windows.
void StartGuardThread();

// The calling thread's stack, from the caller of this function outward.
void CaptureCurrentStack(StackTrace& trace) noexcept;

// Receives a freeze of the main thread, after the claim: the main thread's stack, or
// null when it could not be read. The process ends when it returns.
// POSIX: runs on the frozen main thread itself, in a signal handler (async-signal-safe
// calls only); Windows: on the guard thread, the main thread suspended meanwhile.
using FreezeHandler = void (*)(const StackTrace* mainStack);

// Watches the main thread's message loop (call on the main thread, after
// InstallFaultHandlers): a main thread waiting for messages, or taking them, is alive;
// one that has done neither for `timeoutSeconds` is frozen. Costs no thread, allocation
// or wake-up while the run is shorter than the check interval: POSIX: one timer, armed
// once at the timeout and pushed back by the loop (at most once a second, one
// timer_settime), whose signal reaches the main thread only when the loop has stood
// still or waited for the whole timeout, so that a healthy run shorter than the timeout
// takes no signal at all; Windows: the guard thread's wait, which after one second
// posts a message to a window of the main thread each second and sees it answered.
void WatchForFreeze(std::uint32_t timeoutSeconds, FreezeHandler handler);
// Stops the watch: the message loop is over.
void StopWatchingForFreeze() noexcept;

// A loaded module: its address range and its file's path (UTF-8, cut at the buffer).
struct ModuleSpan {
  std::uintptr_t base = 0;
  std::uintptr_t end = 0;
  char path[512] = {};
};
// Fills `modules` with the loaded modules in address order; returns how many.
std::size_t ListLoadedModules(std::span<ModuleSpan> modules) noexcept;

// The folder reports go to: `folder`, or when empty the user's temporary folder (the
// system's temporary path on Windows, $TMPDIR or /tmp on POSIX). Set at start-up.
void SetReportFolder(std::u16string_view folder);
// Creates `fileName` (ASCII) in the report folder as a new file that only the user can
// read (mode 0600 on POSIX) and writes `text` into it; false when that fails.
bool WriteReportFile(std::string_view fileName, std::string_view text) noexcept;

struct UtcDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
UtcDateTime CurrentUtcDateTime() noexcept;
std::uint32_t CurrentProcessId() noexcept;

// Ends the process at once with exit code 0: no exit handlers, no library teardown,
// since the state they would work on may be what failed.
[[noreturn]] void EndProcessAfterReport() noexcept;

}  // namespace plat
