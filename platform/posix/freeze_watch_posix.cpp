// The freeze watch of the POSIX backend: a one-shot timer that the message loop's pulse
// keeps pushing back, whose signal reaches the main thread only when the loop stood
// still for the whole timeout. Everything after its signal is async-signal-safe.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/crash.h"
#include "platform/posix/crash_posix.h"
#include "platform/posix/loop_pulse_posix.h"
#include "platform/posix/testing.h"

namespace plat {
namespace {

// The timer is pushed back at most this often, and a loop that looked for a message
// since the last push is looked at again this much later.
constexpr long kFreezePushSeconds = 1;

// The message loop as the watch sees it: how often it looked for a message, and whether
// it waits for one now. Lock-free and constant-initialised, so a signal handler may read
// it.
struct MessageLoopPulse {
  std::atomic<std::uint32_t> looks{0};
  std::atomic<bool> waiting{false};
};
constinit MessageLoopPulse loopPulse;

// One timer, armed at the timeout and pushed back by the message loop's pulse (at most
// once a second), so that a healthy run takes no signal at all: library calls that do
// not retry EINTR are never interrupted by it. Touched only on the main thread (its loop
// and its signal handler), lock-free.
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

// When the timer ran out: the loop was not pushing it back. A loop that waits for
// messages is alive (looked at again a timeout later); one that looked for a message
// since the last push, within the last second, is looked at again a second later; one
// that did neither for the whole timeout is frozen, reported from right here, the frozen
// thread.
void CheckTheLoop(void* context) {
  const std::uint32_t looks = loopPulse.looks.load();
  if (loopPulse.waiting.load()) {
    freezeWatch.looksAtPush.store(looks, std::memory_order_relaxed);
    ArmFreezeTimer(freezeWatch.timeoutSeconds);
  } else if (looks != freezeWatch.looksAtPush.load(std::memory_order_relaxed)) {
    freezeWatch.looksAtPush.store(looks, std::memory_order_relaxed);
    ArmFreezeTimer(kFreezePushSeconds);
  } else {
    ClaimFinalReport();
    static StackTrace stack;
    posix::CaptureInterruptedStack(context, stack);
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

}  // namespace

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
  freezeWatch.looksAtPush = loopPulse.looks.load();
  freezeWatch.nextPushNanoseconds =
      MonotonicNanoseconds() + kFreezePushSeconds * kNanosecondsPerSecond;
  posix::SetSignalAction(FreezeWatchSignal(), &OnFreezeCheck, SA_RESTART);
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

void posix::PulseLook() noexcept {
  loopPulse.looks.fetch_add(1, std::memory_order_relaxed);
  PushBackFreezeTimer();
}

void posix::PulseWaitBegins() noexcept {
  loopPulse.waiting = true;
}

void posix::PulseWaitEnds() noexcept {
  loopPulse.looks.fetch_add(1);
  loopPulse.waiting = false;
}

// Set before the looks are recorded: a check in between then finds the timer running and
// leaves it, where the other way round it would find the looks recorded and the timer run
// out, a freeze.
void posix::PushBackFreezeTimer() noexcept {
  if (!freezeWatch.running.load(std::memory_order_relaxed)) return;
  const std::int64_t now = MonotonicNanoseconds();
  if (now < freezeWatch.nextPushNanoseconds.load(std::memory_order_relaxed)) return;
  freezeWatch.nextPushNanoseconds.store(now + kFreezePushSeconds * kNanosecondsPerSecond,
                                        std::memory_order_relaxed);
  ArmFreezeTimer(freezeWatch.timeoutSeconds);
  freezeWatch.looksAtPush.store(loopPulse.looks.load());
}

}  // namespace plat
