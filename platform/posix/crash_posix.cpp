// The fault handlers of the POSIX backend: the fault signals on the thread's alternate
// stack (thread_stack_posix.cpp), the one claim of the final report, and stacks through
// the unwinder. Everything after a signal is async-signal-safe.
#include "platform/posix/crash_posix.h"

#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/crash.h"
#include "platform/fixed_text.h"
#include "platform/posix/thread_stack_posix.h"

namespace plat {
namespace {

// The signals of a fault, each with the kind of fault it reports and its own name.
struct FaultSignal {
  int number;
  const char* kind;
  const char* name;
};
constexpr FaultSignal kFaultSignals[] = {
    {SIGSEGV, "access violation", "SIGSEGV"},
    {SIGBUS, "bus error", "SIGBUS"},
    {SIGILL, "illegal instruction", "SIGILL"},
    {SIGFPE, "arithmetic fault", "SIGFPE"},
    {SIGABRT, "abort", "SIGABRT"},
};

FaultHandler faultHandler = nullptr;
std::atomic<bool> handlersInstalled{false};

// The thread that claimed the final report; 0 while none has.
std::atomic<pid_t> reportingThread{0};
// The fault being reported, kept out of the alternate stack; written after the claim.
FaultFacts fault;

// The row of a signal; any other signal is reported as an abort (the last row).
const FaultSignal& FaultSignalOf(int signal) {
  for (const FaultSignal& row : kFaultSignals) {
    if (row.number == signal) return row;
  }
  return kFaultSignals[std::size(kFaultSignals) - 1];
}

// The instruction and stack pointers of the interrupted code; 0 where unknown.
struct Registers {
  std::uintptr_t instruction = 0;
  std::uintptr_t stack = 0;
};

Registers RegistersOf(const void* context) {
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return {static_cast<std::uintptr_t>(machine->gregs[REG_RIP]),
          static_cast<std::uintptr_t>(machine->gregs[REG_RSP])};
#elif defined(__i386__)
  return {static_cast<std::uintptr_t>(machine->gregs[REG_EIP]),
          static_cast<std::uintptr_t>(machine->gregs[REG_ESP])};
#elif defined(__aarch64__)
  return {static_cast<std::uintptr_t>(machine->pc), static_cast<std::uintptr_t>(machine->sp)};
#else
  static_cast<void>(machine);
  return {};
#endif
}

// A fault just below the stack pointer is the stack running into its guard page.
bool IsStackOverflow(int signal, const siginfo_t* info, std::uintptr_t stackPointer) {
  constexpr std::uintptr_t kReach = 64 * 1024;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  return signal == SIGSEGV && stackPointer != 0 && address < stackPointer + kReach &&
         address + kReach > stackPointer;
}

struct UnwindState {
  std::uintptr_t frames[kMaxStackFrames];
  std::size_t count = 0;
};

_Unwind_Reason_Code AddFrame(_Unwind_Context* context, void* data) {
  auto& state = *static_cast<UnwindState*>(data);
  if (state.count == kMaxStackFrames) return _URC_END_OF_STACK;
  state.frames[state.count++] = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
  return _URC_NO_REASON;
}

// The unwinder's frames (the one linked into the program, which needs no library loaded
// at the time of the fault), from the given code address outward when it is among them:
// the handler's own frames and the signal trampoline go.
void CaptureFrom(std::uintptr_t start, StackTrace& trace) {
  UnwindState state;
  _Unwind_Backtrace(&AddFrame, &state);
  std::size_t first = 0;
  for (std::size_t i = 0; i < state.count; ++i) {
    if (state.frames[i] == start) {
      first = i;
      break;
    }
  }
  trace.count = 0;
  for (std::size_t i = first; i < state.count; ++i) trace.frames[trace.count++] = state.frames[i];
}

// Waits for the claimant's report, which ends the process; ends it when none comes.
[[noreturn]] void AwaitFinalReport() noexcept {
  timespec rest{kFinalReportWaitMs / 1000, static_cast<long>(kFinalReportWaitMs % 1000) * 1000000};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
  EndProcessAfterReport();
}

void OnFault(int signal, siginfo_t* info, void* context) {
  ClaimFinalReport();
  const Registers registers = RegistersOf(context);
  fault.kind = IsStackOverflow(signal, info, registers.stack) ? "stack overflow"
                                                              : FaultSignalOf(signal).kind;
  fault.address = registers.instruction;
  FixedText detail(fault.detail, sizeof fault.detail);
  detail << FaultSignalOf(signal).name << " (";
  detail.Decimal(static_cast<unsigned>(signal)) << ")";
  if (signal != SIGABRT) {
    detail << ", code " << (info->si_code < 0 ? "-" : "");
    detail.Decimal(static_cast<unsigned>(info->si_code < 0 ? -info->si_code : info->si_code));
    detail << ", data address ";
    detail.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
  CaptureFrom(fault.address, fault.stack);
  if (faultHandler) faultHandler(fault);
  EndProcessAfterReport();
}

}  // namespace

void ClaimFinalReport() noexcept {
  const pid_t self = ::gettid();
  pid_t claimant = 0;
  if (reportingThread.compare_exchange_strong(claimant, self)) return;
  if (claimant == self) EndProcessAfterReport();
  AwaitFinalReport();
}

void InstallFaultHandlers(FaultHandler handler) {
  // The unwinder linked in sets itself up on first use without the heap (the program
  // registers no frames; it finds them through the loaded objects' frame tables), so a
  // run that never needs it does not pay for it.
  faultHandler = handler;

  posix::InstallMainAlternateStack();
  for (const FaultSignal& row : kFaultSignals) {
    posix::SetSignalAction(row.number, &OnFault, SA_NODEFER);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  handlersInstalled = true;
}

// Nothing to start: reports are made on the faulting thread's alternate stack, and the
// freeze check runs from a timer signal on the main thread.
void StartGuardThread() {}

void CaptureCurrentStack(StackTrace& trace) noexcept {
  CaptureFrom(0, trace);
  // This function's own frame goes.
  if (trace.count > 0) {
    std::memmove(trace.frames, trace.frames + 1, (trace.count - 1) * sizeof trace.frames[0]);
    --trace.count;
  }
}

// A fault inside a handler enters it again (SA_NODEFER), where the claim ends the process.
void posix::SetSignalAction(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

void posix::CaptureInterruptedStack(const void* signalContext, StackTrace& trace) noexcept {
  CaptureFrom(RegistersOf(signalContext).instruction, trace);
}

void EndProcessAfterReport() noexcept {
  ::_exit(0);
}

bool posix::FaultHandlersInstalled() noexcept {
  return handlersInstalled.load();
}

}  // namespace plat
