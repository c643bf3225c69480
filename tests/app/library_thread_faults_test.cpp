// Faults on threads that a loaded library starts, with the built program: each is
// reported once, from its own thread's alternate stack, and the process ends with exit
// code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct ThreadFaultCase {
  const char* how;  // RAVIRIZ_THREAD_FAULT of the faulting library
  const char* line;
  const char* event;
};

TEST(LibraryThreadFaultTest, EachIsReportedOnceAndEndsWithExitCodeZero) {
  const ThreadFaultCase cases[] = {
      {"write", "raviriz32: access violation\n", "Event: access violation\n"},
      {"overflow", "raviriz32: stack overflow\n", "Event: stack overflow\n"},
      // The second waits for the first one's report, and the process ends with it.
      {"two-writes", "raviriz32: access violation\n", "Event: access violation\n"},
  };
  for (const ThreadFaultCase& c : cases) {
    SCOPED_TRACE(c.how);
    const test_support::TempFolder temp("raviriz-thread-fault");
    const fs::path folder = temp.Path() / "run";
    const fs::path reports = temp.Path() / "reports";
    fs::create_directories(folder);
    fs::create_directories(reports);
    fs::copy_file(RAVIRIZ_PROGRAM, folder / "raviriz32");
    fs::copy_file(RAVIRIZ_FAULTING_LIBRARY, folder / fs::path(RAVIRIZ_FAULTING_LIBRARY).filename());
    test_support::WriteFile(folder / "krvmain.exe", "");

    test_support::ProgramStart start{.arguments = {(folder / "raviriz32").string(), "/GETLIST",
                                                   "/INIFILE", (folder / "r.ini").string()},
                                     .environment = test_support::ProgramEnvironment(reports),
                                     .folder = folder,
                                     .standardOutput = temp.Path() / "stdout",
                                     .standardError = temp.Path() / "stderr"};
    start.environment.push_back(std::string("RAVIRIZ_THREAD_FAULT=") + c.how);
    const pid_t pid = test_support::StartProgram(start);
    ASSERT_NE(pid, 0);
    EXPECT_EQ(test_support::WaitForProgram(pid, std::chrono::seconds(5)), 0);
    EXPECT_EQ(test_support::ReadFile(start.standardError), c.line);
    EXPECT_FALSE(fs::exists(folder / "r.ini"));

    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(reports)) {
      found.push_back(test_support::ReadFile(entry.path()));
    }
    ASSERT_EQ(found.size(), 1u) << "one report";
    EXPECT_NE(found.front().find(c.event), std::string::npos) << found.front();
    EXPECT_NE(found.front().find("Command: /GETLIST\n"), std::string::npos);
    // The faulting instruction lies in the library, on the thread it started.
    EXPECT_NE(found.front().find("Address: librasapi32.so+0x"), std::string::npos) << found.front();
  }
}

}  // namespace
