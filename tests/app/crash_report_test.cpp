#include "app/crash_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

// Outside the unnamed namespace: there the compiler would know every class that overrides
// Run and call the one override directly.
struct PureCallBase {
  // In the base's constructor Run is still the pure one. Through a volatile pointer the
  // compiler cannot see the object's type either.
  PureCallBase() {
    PureCallBase* volatile self = this;
    self->Run();
  }
  virtual ~PureCallBase() = default;
  virtual void Run() = 0;
};
struct PureCallDerived : PureCallBase {
  void Run() override {}
};

namespace {

struct ReportCase {
  std::exception_ptr error;
  std::string line;
};

TEST(CrashReportTest, AnUnexpectedErrorIsOneLineWithItsMessage) {
  const ReportCase cases[] = {
      {std::make_exception_ptr(std::runtime_error("entry point missing")),
       "raviriz32: entry point missing\n"},
      // Line breaks and other control characters inside the message keep it one line.
      {std::make_exception_ptr(std::runtime_error("first\nsecond\r\tthird\x1b")),
       "raviriz32: first second  third \n"},
      {std::make_exception_ptr(std::runtime_error("Caf\xC3\xA9")), "raviriz32: Caf\xC3\xA9\n"},
      {std::make_exception_ptr(42), "raviriz32: unknown error\n"},
  };
  for (const ReportCase& c : cases) {
    ::testing::internal::CaptureStderr();
    ReportUnexpectedError(c.error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  }
}

// --- Failures that end the process: each is reported and the process ends with exit code 0.

volatile bool keepRecursing = true;

int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return keepRecursing ? Recurse(depth + 1) + frame[0] : 0;
}

struct FailureCase {
  const char* name;
  std::function<void()> fail;
  const char* line;  // on standard error, a regular expression
  const char* event;
};

class CrashReportFailureTest : public ::testing::Test {
 protected:
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      reports.push_back(test_support::ReadFile(entry.path()));
    }
    return reports;
  }

  // Each case starts with an empty folder of its own.
  void UseFreshFolder() {
    temp_.reset();
    temp_.emplace("raviriz-crash");
  }
  const std::filesystem::path& Folder() const { return temp_->Path(); }

 private:
  std::optional<test_support::TempFolder> temp_{std::in_place, "raviriz-crash"};
};

// The death test's report goes to the fixture's folder too, and is removed with it.
class CrashReportDeathTest : public CrashReportFailureTest {};

TEST_F(CrashReportDeathTest, ExceptionsThatNothingCatchesEndTheProcessWithExitCodeZero) {
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", Folder().c_str(), 1);  // its report goes there
        InitializeCrashReport();
        try {
          throw std::runtime_error("lost");
        } catch (...) {
          std::terminate();  // as an exception leaving a noexcept function would
        }
      },
      ::testing::ExitedWithCode(0), "raviriz32: lost");
}

TEST_F(CrashReportFailureTest, EachFailureIsReportedAndEndsWithExitCodeZero) {
  const FailureCase cases[] = {
      // On a thread of its own, where no handler of the test's stands in the way.
      {"unhandled exception",
       [] { std::thread([] { throw std::runtime_error("nobody catches me"); }).join(); },
       "raviriz32: nobody catches me",
       "Event: unhandled exception\nDetail: std::runtime_error: "
       "nobody catches me\n"},
      {"pure virtual call", [] { PureCallDerived derived; }, "raviriz32: unexpected error",
       "Event: terminate without an exception\n"},
      {"stack overflow", [] { Recurse(0); }, "raviriz32: stack overflow",
       "Event: stack overflow\n"},
      {"access violation", [] { std::raise(SIGSEGV); }, "raviriz32: access violation",
       "Event: access violation\n"},
      {"abort", [] { std::abort(); }, "raviriz32: abort", "Event: abort\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseFreshFolder();
    EXPECT_EXIT(
        {
          ::setenv("TMPDIR", Folder().c_str(), 1);
          InitializeCrashReport();
          NoteRunningCommand(u"/HANGUP");
          c.fail();
        },
        ::testing::ExitedWithCode(0), c.line);
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports.front().find(c.event), std::string::npos) << reports.front();
    EXPECT_NE(reports.front().find("Command: /HANGUP\n"), std::string::npos);
  }
}

// An error that escapes the command is reported and the program goes on to close.
TEST_F(CrashReportFailureTest, AnErrorTheProgramSurvivesIsReportedToo) {
  ::testing::internal::CaptureStderr();
  ::setenv("TMPDIR", Folder().c_str(), 1);
  InitializeCrashReport();
  ReportUnexpectedError(std::make_exception_ptr(std::runtime_error("survived")));
  FinalizeCrashReport();
  ::unsetenv("TMPDIR");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "raviriz32: survived\n");
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports.front().find("Event: exception\nDetail: std::runtime_error: survived\n"),
            std::string::npos)
      << reports.front();
}

}  // namespace
