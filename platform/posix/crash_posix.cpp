// Crash reporting on POSIX: signal handlers on an alternate stack of every thread, a
// freeze watch by a one-shot timer that the message loop keeps pushing back (its signal
// reaches the main thread only when the loop stood still for the whole timeout), stacks
// through the unwinder, modules from /proc/self/maps. Everything after a signal is
// async-signal-safe.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ascii.h"
#include "platform/cold_storage.h"
#include "platform/crash.h"
#include "platform/fixed_text.h"
#include "platform/posix/posix_util.h"
#include "platform/posix/testing.h"
#include "platform/posix/thread_stack_posix.h"
#include "platform/text.h"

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
constexpr std::size_t kAlternateStackSize = 256 * 1024;
// The freeze timer is pushed back at most this often, and a loop that looked for a
// message since the last push is looked at again this much later.
constexpr long kFreezePushSeconds = 1;

FaultHandler faultHandler = nullptr;
std::atomic<bool> handlersInstalled{false};
std::string reportFolder;  // UTF-8, no trailing delimiter
alignas(16) RAVIRIZ_COLD_STORAGE char mainAlternateStack[kAlternateStackSize];

// The thread that claimed the final report; 0 while none has.
std::atomic<pid_t> reportingThread{0};
// The fault being reported, kept out of the alternate stack; written after the claim.
FaultFacts fault;

// The freeze watch: one timer, armed at the timeout and pushed back by the message
// loop's pulse (at most once a second), so that a healthy run takes no signal at all:
// library calls that do not retry EINTR are never interrupted by it. Touched only on the
// main thread (its loop and its signal handler), lock-free.
struct FreezeWatch {
  FreezeHandler handler = nullptr;
  std::optional<timer_t> timer;  // deleted with the process
  std::atomic<bool> running{false};
  long timeoutSeconds = 0;
  std::atomic<std::uint32_t> looksAtPush{0};  // the loop's looks when the timer was set
  // Monotonic nanoseconds: a push at most a whole second after the last, so that a loop
  // that stops looking is reported no sooner than a timeout after its last look.
  std::atomic<std::int64_t> nextPushNanoseconds{0};
};
FreezeWatch freezeWatch;

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNanosecondsPerSecond + now.tv_nsec;
}

// Sets the timer to fire once, `seconds` from now (async-signal-safe).
void ArmFreezeTimer(long seconds) {
  if (!freezeWatch.timer) return;
  const itimerspec once{{0, 0}, {seconds, 0}};
  ::timer_settime(*freezeWatch.timer, 0, &once, nullptr);
}

// Whether a signal is the watch's own timer running out: sent by its timer, not by
// another process (kill and sigqueue say so in its code), and not overtaken by a push
// that set the timer again after it ran out (a signal delivered only after the loop
// looked, as one held back by a blocked mask is): the timer then still runs.
bool IsOwnTimerRunOut(const siginfo_t& info) {
  if (info.si_code != SI_TIMER || info.si_value.sival_ptr != &freezeWatch) return false;
  itimerspec left{};
  return ::timer_gettime(*freezeWatch.timer, &left) == 0 && left.it_value.tv_sec == 0 &&
         left.it_value.tv_nsec == 0;
}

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

// When the timer ran out: the loop was not pushing it back. A loop that waits for
// messages is alive (looked at again a timeout later); one that looked for a message
// since the last push, within the last second, is looked at again a second later; one
// that did neither for the whole timeout is frozen, reported from right here, the frozen
// thread.
void CheckTheLoop(void* context) {
  posix::MessageLoopPulse& pulse = posix::LoopPulse();
  const std::uint32_t looks = pulse.looks.load();
  if (pulse.waiting.load()) {
    freezeWatch.looksAtPush.store(looks, std::memory_order_relaxed);
    ArmFreezeTimer(freezeWatch.timeoutSeconds);
  } else if (looks != freezeWatch.looksAtPush.load(std::memory_order_relaxed)) {
    freezeWatch.looksAtPush.store(looks, std::memory_order_relaxed);
    ArmFreezeTimer(kFreezePushSeconds);
  } else {
    ClaimFinalReport();
    static StackTrace stack;
    CaptureFrom(RegistersOf(context).instruction, stack);
    freezeWatch.handler(stack.count > 0 ? &stack : nullptr);
    EndProcessAfterReport();
  }
}

// On the main thread, for every signal of the watch's number; only its timer's counts.
void OnFreezeCheck(int, siginfo_t* info, void* context) {
  if (!freezeWatch.running.load(std::memory_order_relaxed)) return;
  const int savedErrno = errno;
  if (IsOwnTimerRunOut(*info)) CheckTheLoop(context);
  errno = savedErrno;
}

// A fault inside a handler enters it again (SA_NODEFER), where the claim ends the process.
void SetAction(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// --- An alternate signal stack for every thread -------------------------------------

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// Parses "start-end perms offset dev inode path" of /proc/self/maps.
bool ParseMapsLine(std::string_view line, ModuleSpan& span, std::uintmax_t& offset) {
  auto field = [&line]() {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const std::size_t end = std::min(line.find(' '), line.size());
    std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
  };
  auto hex = [](std::string_view text, std::uintmax_t& value) {
    value = 0;
    if (text.empty()) return false;
    for (char ch : text) {
      const std::optional<int> digit = plat::AsciiHexDigitValue(ch);
      if (!digit) return false;
      value = value * 16 + static_cast<unsigned>(*digit);
    }
    return true;
  };
  const std::string_view range = field();
  field();  // permissions
  const std::string_view offsetText = field();
  field();  // device
  field();  // inode
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const std::size_t dash = range.find('-');
  std::uintmax_t start = 0;
  std::uintmax_t end = 0;
  if (dash == std::string_view::npos || !hex(range.substr(0, dash), start) ||
      !hex(range.substr(dash + 1), end) || !hex(offsetText, offset) || !line.starts_with('/')) {
    return false;
  }
  span.base = static_cast<std::uintptr_t>(start);
  span.end = static_cast<std::uintptr_t>(end);
  const std::size_t length = std::min(line.size(), sizeof span.path - 1);
  std::memcpy(span.path, line.data(), length);
  span.path[length] = '\0';
  return true;
}

// Adds one mapping: it widens the module of its file, or starts one where the file is
// mapped from its beginning (the load address that offsets are counted from).
void AddMapping(std::span<ModuleSpan> modules, std::size_t& count, const ModuleSpan& mapping,
                std::uintmax_t offset) {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strcmp(modules[i].path, mapping.path) == 0) {
      modules[i].end = std::max(modules[i].end, mapping.end);
      return;
    }
  }
  if (offset == 0 && count < modules.size()) modules[count++] = mapping;
}

int Open(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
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

  stack_t alternate{};
  alternate.ss_sp = mainAlternateStack;
  alternate.ss_size = sizeof mainAlternateStack;
  ::sigaltstack(&alternate, nullptr);
  for (const FaultSignal& row : kFaultSignals) SetAction(row.number, &OnFault, SA_NODEFER);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  handlersInstalled = true;
}

// Nothing to start: reports are made on the faulting thread's alternate stack, and the
// freeze check runs from a timer signal on the main thread.
void StartGuardThread() {}

// Delivered to the main thread only.
int FreezeWatchSignal() {
  return SIGRTMIN + 1;
}

void WatchForFreeze(std::uint32_t timeoutSeconds, FreezeHandler handler) {
  StopWatchingForFreeze();
  if (freezeWatch.timer) {
    ::timer_delete(*freezeWatch.timer);
    freezeWatch.timer.reset();
  }
  freezeWatch.handler = handler;
  freezeWatch.timeoutSeconds = std::max<long>(timeoutSeconds, 1);
  freezeWatch.looksAtPush = posix::LoopPulse().looks.load();
  freezeWatch.nextPushNanoseconds =
      MonotonicNanoseconds() + kFreezePushSeconds * kNanosecondsPerSecond;
  SetAction(FreezeWatchSignal(), &OnFreezeCheck, SA_RESTART);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = FreezeWatchSignal();
  event.sigev_value.sival_ptr = &freezeWatch;  // tells its signals from those sent otherwise
  event._sigev_un._tid = ::gettid();           // sigev_notify_thread_id, which this C library lacks
  timer_t timer;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return;
  freezeWatch.timer = timer;
  freezeWatch.running = true;
  ArmFreezeTimer(freezeWatch.timeoutSeconds);
}

// The timer is disarmed, not deleted: the process's end does that.
void StopWatchingForFreeze() noexcept {
  freezeWatch.running = false;
  ArmFreezeTimer(0);
}

// The loop's pulse, on the main thread after each look for a message, which it counted:
// once a second at most, the timer is set a whole timeout ahead again. Set before the
// looks are recorded: a check in between then finds the timer running and leaves it, where
// the other way round it would find the looks recorded and the timer run out, a freeze.
void posix::PushBackFreezeTimer() noexcept {
  if (!freezeWatch.running.load(std::memory_order_relaxed)) return;
  const std::int64_t now = MonotonicNanoseconds();
  if (now < freezeWatch.nextPushNanoseconds.load(std::memory_order_relaxed)) return;
  freezeWatch.nextPushNanoseconds.store(now + kFreezePushSeconds * kNanosecondsPerSecond,
                                        std::memory_order_relaxed);
  ArmFreezeTimer(freezeWatch.timeoutSeconds);
  freezeWatch.looksAtPush.store(posix::LoopPulse().looks.load());
}

void CaptureCurrentStack(StackTrace& trace) noexcept {
  CaptureFrom(0, trace);
  // This function's own frame goes.
  if (trace.count > 0) {
    std::memmove(trace.frames, trace.frames + 1, (trace.count - 1) * sizeof trace.frames[0]);
    --trace.count;
  }
}

std::size_t ListLoadedModules(std::span<ModuleSpan> modules) noexcept {
  const int fd = Open("/proc/self/maps", O_RDONLY);
  if (fd < 0) return 0;
  std::size_t count = 0;
  char chunk[4096];
  char line[1024];
  std::size_t lineLength = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] != '\n') {
        if (lineLength < sizeof line) line[lineLength++] = chunk[i];
        continue;
      }
      ModuleSpan mapping;
      std::uintmax_t offset = 0;
      if (ParseMapsLine(std::string_view(line, lineLength), mapping, offset)) {
        AddMapping(modules, count, mapping, offset);
      }
      lineLength = 0;
    }
  }
  ::close(fd);
  return count;
}

void SetReportFolder(std::u16string_view folder) {
  std::string path;
  if (!folder.empty()) {
    path = posix::NativePath(folder).value_or(std::string());
  } else {
    const char* temporary = std::getenv("TMPDIR");
    path = temporary && *temporary ? temporary : "/tmp";
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  reportFolder = path;
}

bool WriteReportFile(std::string_view fileName, std::string_view text) noexcept {
  char path[4096];
  if (reportFolder.empty() || reportFolder.size() + 1 + fileName.size() >= sizeof path) {
    return false;
  }
  std::size_t at = reportFolder.size();
  std::memcpy(path, reportFolder.data(), at);
  path[at++] = '/';
  std::memcpy(path + at, fileName.data(), fileName.size());
  path[at + fileName.size()] = '\0';
  // A new file only: never through a link someone planted in a shared folder.
  const int fd = Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text);
  return ::close(fd) == 0 && written;
}

UtcDateTime CurrentUtcDateTime() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Days to civil date (proleptic Gregorian), without the locale-aware library calls.
  const std::int64_t seconds = now.tv_sec;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  UtcDateTime time;
  time.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  time.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
  time.hour = static_cast<int>(rest / 3600);
  time.minute = static_cast<int>(rest % 3600 / 60);
  time.second = static_cast<int>(rest % 60);
  return time;
}

std::uint32_t CurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::getpid());
}

void EndProcessAfterReport() noexcept {
  ::_exit(0);
}

// --- An alternate signal stack for every thread (for the wrapper of pthread_create) --

namespace {

// A thread's alternate stack: a guard page, then the stack. Until the thread runs, the
// stack's top holds what it is to run.
struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
};

std::size_t ThreadStackBlockSize() {
  return PageSize() + kAlternateStackSize;
}

ThreadStart* StartRecordOf(void* block) {
  return reinterpret_cast<ThreadStart*>(static_cast<char*>(block) + ThreadStackBlockSize()) - 1;
}

// The calling thread's alternate stack, given back when the thread ends (returning,
// pthread_exit or cancellation all unwind through here). Only the stack it installed is
// removed: one that the thread's own code put in its place meanwhile stays.
class ThreadAlternateStack {
 public:
  explicit ThreadAlternateStack(void* block) : block_(block) {
    stack_t alternate{};
    alternate.ss_sp = StackOf(block);
    alternate.ss_size = kAlternateStackSize;
    ::sigaltstack(&alternate, nullptr);
  }
  ThreadAlternateStack(const ThreadAlternateStack&) = delete;
  ThreadAlternateStack& operator=(const ThreadAlternateStack&) = delete;
  // The block is given back in any case: the thread runs on its own stack here, not on
  // this one, whether it is still installed or another has taken its place.
  ~ThreadAlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_sp == StackOf(block_)) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
    }
    ::munmap(block_, ThreadStackBlockSize());
  }

 private:
  static void* StackOf(void* block) { return static_cast<char*>(block) + PageSize(); }

  void* block_;
};

}  // namespace

bool posix::FaultHandlersInstalled() noexcept {
  return handlersInstalled.load();
}

void* posix::NewThreadStackBlock(void* (*routine)(void*), void* argument) noexcept {
  void* block = ::mmap(nullptr, ThreadStackBlockSize(), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  ::mprotect(block, PageSize(), PROT_NONE);
  *StartRecordOf(block) = ThreadStart{routine, argument};
  return block;
}

void posix::FreeThreadStackBlock(void* block) noexcept {
  ::munmap(block, ThreadStackBlockSize());
}

void* posix::StartWithAlternateStack(void* block) {
  const ThreadStart start = *StartRecordOf(block);
  const ThreadAlternateStack stack(block);
  return start.routine(start.argument);
}

}  // namespace plat
