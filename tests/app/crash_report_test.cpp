#include "app/crashReport.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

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

TEST(CrashReportDeathTest, ExceptionsThatNothingCatchesEndTheProcessWithExitCodeZero) {
  EXPECT_EXIT(
      {
        InitializeCrashReport();
        try {
          throw std::runtime_error("lost");
        } catch (...) {
          std::terminate();  // as an exception leaving a noexcept function would
        }
      },
      ::testing::ExitedWithCode(0), "raviriz32: lost");
}

}  // namespace
