// The fault handling of the POSIX backend: the alternate stack of every thread, the one
// report when faults come together, and the freeze watch over the message loop.
#include "platform/crash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/fixed_text.h"
#include "platform/posix/testing.h"
#include "platform/ui.h"

namespace {

void WriteError(std::string_view text) {
  static_cast<void>(::write(STDERR_FILENO, text.data(), text.size()));
}

TEST(FaultHandlingDeathTest, AThreadStartedLaterHasAnAlternateStackOfItsOwn) {
  EXPECT_EXIT(
      {
        plat::InstallFaultHandlers([](const plat::FaultFacts&) {});
        stack_t mainStack{};
        ::sigaltstack(nullptr, &mainStack);
        stack_t threadStack{};
        std::thread([&] { ::sigaltstack(nullptr, &threadStack); }).join();
        const bool own = !(threadStack.ss_flags & SS_DISABLE) && threadStack.ss_size > 0 &&
                         threadStack.ss_sp != mainStack.ss_sp;
        std::_Exit(own ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A thread that puts an alternate stack of its own in place keeps it to its end: the
// wrapper removes only the stack it installed. Seen from the thread's last act, a
// thread-local object's destructor, which runs after the thread's start routine.
struct AlternateStackAtThreadEnd {
  const void* expected = nullptr;
  bool* stillInstalled = nullptr;
  ~AlternateStackAtThreadEnd() {
    stack_t current{};
    *stillInstalled = ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
                      current.ss_sp == expected;
  }
};

TEST(FaultHandlingDeathTest, AThreadsOwnAlternateStackIsLeftInPlace) {
  EXPECT_EXIT(
      {
        plat::InstallFaultHandlers([](const plat::FaultFacts&) {});
        static char ownStack[64 * 1024];
        bool stillInstalled = false;
        std::thread([&] {
          stack_t own{};
          own.ss_sp = ownStack;
          own.ss_size = sizeof ownStack;
          if (::sigaltstack(&own, nullptr) != 0) return;
          thread_local AlternateStackAtThreadEnd check;
          check.expected = ownStack;
          check.stillInstalled = &stillInstalled;
        }).join();
        std::_Exit(stillInstalled ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FaultHandlingDeathTest, AFaultInsideTheReportEndsTheProcessAtOnce) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        plat::InstallFaultHandlers([](const plat::FaultFacts&) {
          WriteError("reporting\n");
          std::raise(SIGSEGV);
          WriteError("went on\n");
        });
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq("reporting\n"));
  // Not after the wait that a fault on another thread is given.
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::milliseconds(plat::kFinalReportWaitMs / 2));
}

std::atomic<bool> firstReporting{false};

TEST(FaultHandlingDeathTest, ASecondFaultOnAnotherThreadWaitsForTheFirstReport) {
  EXPECT_EXIT(
      {
        plat::InstallFaultHandlers([](const plat::FaultFacts& facts) {
          WriteError(std::string_view(facts.kind));
          WriteError(" reported\n");
          firstReporting = true;
          // Meanwhile the other thread faults and must leave this report alone.
          ::usleep(300 * 1000);
        });
        std::thread second([] {
          while (!firstReporting) {
          }
          std::raise(SIGBUS);
        });
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(0), ::testing::Eq("access violation reported\n"));
}

// --- The freeze watch ---------------------------------------------------------------

using std::chrono::milliseconds;
constexpr std::uint32_t kFreezeTimeoutSeconds = 2;

void LookForAMessage() {
  plat::TMsg message;
  plat::PeekMessageW(message);
}

// Busy in a call, as a library's: neither waiting in the loop nor looking for a message.
void BusyFor(milliseconds span) {
  std::this_thread::sleep_for(span);  // on through the watch's signals
}

void ReportFrozen(const plat::StackTrace*) {
  WriteError("frozen\n");
}

struct LoopRun {
  const char* label;
  std::function<void()> run;
};

TEST(FreezeWatchDeathTest, ALoopThatKeepsLookingIsNeverReportedFrozen) {
  const LoopRun runs[] = {
      // Looks further apart than the second the watch gives a loop that looked, but well
      // within the timeout: each look must push the timeout back.
      {"looks 1.6 s apart",
       [] {
         for (int look = 0; look < 3; ++look) {
           BusyFor(milliseconds(1600));
           LookForAMessage();
         }
       }},
      // The timer runs out while its signal is held back; the loop then looks, and the
      // signal, let through after that, is older than the loop's look. (Linux 6.13 and
      // later drop such a signal themselves; earlier kernels deliver it.)
      {"the timer's signal let through only after a look",
       [] {
         sigset_t all;
         sigfillset(&all);
         sigset_t before;
         ::pthread_sigmask(SIG_BLOCK, &all, &before);
         BusyFor(milliseconds(kFreezeTimeoutSeconds * 1000 + 300));
         LookForAMessage();
         ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
         BusyFor(milliseconds(1300));  // past the watch's second, within the timeout
       }},
  };
  for (const LoopRun& r : runs) {
    SCOPED_TRACE(r.label);
    EXPECT_EXIT(
        {
          plat::WatchForFreeze(kFreezeTimeoutSeconds, &ReportFrozen);
          r.run();
          WriteError("healthy\n");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Eq("healthy\n"));
  }
}

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// When the frozen loop last began to look for a message (or, before any look, the watch
// began), in monotonic milliseconds.
std::atomic<std::int64_t> lastLookStart{0};

void ReportFrozenAfterTheLastLook(const plat::StackTrace*) {
  char buffer[64];
  plat::FixedText line(buffer, sizeof buffer);
  line << "frozen ";
  line.Decimal(static_cast<std::uintmax_t>(MonotonicMilliseconds() - lastLookStart.load()));
  line << " ms after the last look\n";
  WriteError(line.View());
}

// The report's line, when it came between one timeout and one timeout and a second after
// the loop's last look.
bool ReportedWithinASecondOfTheTimeout(const std::string& errorOutput) {
  constexpr std::string_view kPrefix = "frozen ";
  if (!errorOutput.starts_with(kPrefix)) return false;
  const long after = std::stol(errorOutput.substr(kPrefix.size()));
  return after >= long{kFreezeTimeoutSeconds} * 1000 &&
         after <= long{kFreezeTimeoutSeconds + 1} * 1000;
}

TEST(FreezeWatchDeathTest, AFrozenLoopIsReportedWithinASecondOfTheTimeout) {
  const LoopRun runs[] = {
      {"frozen from the start", [] {}},
      // The last look falls about half a second after the last push of the timer.
      {"frozen after looking for 1.5 s",
       [] {
         const std::int64_t end = MonotonicMilliseconds() + 1500;
         while (MonotonicMilliseconds() < end) {
           lastLookStart = MonotonicMilliseconds();
           LookForAMessage();
           BusyFor(milliseconds(50));
         }
       }},
  };
  for (const LoopRun& r : runs) {
    SCOPED_TRACE(r.label);
    EXPECT_EXIT(
        {
          lastLookStart = MonotonicMilliseconds();
          plat::WatchForFreeze(kFreezeTimeoutSeconds, &ReportFrozenAfterTheLastLook);
          r.run();
          BusyFor(milliseconds(3 * kFreezeTimeoutSeconds * 1000));
          WriteError("not reported\n");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Truly(ReportedWithinASecondOfTheTimeout));
  }
}

// Another process sends the watch's signal to this one; false when it could not.
using Sender = bool (*)(pid_t target, int signal);

bool SendFromAnotherProcess(Sender send) {
  const pid_t self = ::getpid();
  const pid_t sender = ::fork();
  if (sender < 0) return false;
  if (sender == 0) ::_exit(send(self, plat::FreezeWatchSignal()) ? 0 : 1);
  int status = 0;
  while (::waitpid(sender, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct ForeignSignal {
  const char* label;
  Sender send;
};

TEST(FreezeWatchDeathTest, ItsSignalSentByAnotherProcessIsNoFreeze) {
  const ForeignSignal signals[] = {
      {"kill", [](pid_t target, int signal) { return ::kill(target, signal) == 0; }},
      {"sigqueue",
       [](pid_t target, int signal) { return ::sigqueue(target, signal, sigval{}) == 0; }},
      {"a signal that claims to come from a timer",
       [](pid_t target, int signal) {
         siginfo_t info{};
         info.si_signo = signal;
         info.si_code = SI_TIMER;
         info.si_pid = ::getpid();
         info.si_uid = ::getuid();
         return ::syscall(SYS_rt_sigqueueinfo, target, signal, &info) == 0;
       }},
  };
  for (const ForeignSignal& s : signals) {
    SCOPED_TRACE(s.label);
    EXPECT_EXIT(
        {
          plat::WatchForFreeze(kFreezeTimeoutSeconds, &ReportFrozen);
          // Busy since the watch began, well within the timeout.
          if (!SendFromAnotherProcess(s.send)) WriteError("not sent\n");
          BusyFor(milliseconds(1300));
          WriteError("healthy\n");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Eq("healthy\n"));
  }
}

}  // namespace
