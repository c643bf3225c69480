// The fault handling of the POSIX backend: the alternate stack of every thread, and the
// one report when faults come together.
#include "platform/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string_view>
#include <thread>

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

}  // namespace
