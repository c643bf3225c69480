// Starting a built program as a test runs it, and waiting for it within a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ProgramStart {
  std::vector<std::string> arguments;    // the program's path first
  std::vector<std::string> environment;  // "NAME=value" entries
  std::filesystem::path folder;          // where it runs; empty: where the test runs
  std::filesystem::path standardOutput;  // files made for its outputs; its input is empty
  std::filesystem::path standardError;
};

// This process's environment without the stand-in library's folder override (the library
// must find its files beside itself, as in a real installation) and with
// `temporaryFolder` as the temporary folder, where crash reports go.
std::vector<std::string> ProgramEnvironment(const std::filesystem::path& temporaryFolder);

// The environment with the locale pinned: LC_ALL and LC_CTYPE removed and LANG set to
// `locale` (see tests/support/code_page.h), so that the program's ANSI code page is the
// one a test means.
std::vector<std::string> InLocale(std::vector<std::string> environment, std::string_view locale);

// The process id of the started program, or 0 after a test failure saying why not.
pid_t StartProgram(const ProgramStart& start);

// Waits for the program to end, calling `eachTurn` (if given) about every 2 ms meanwhile.
// Its exit code, or 128 + the signal that ended it; a program still running after
// `limit` is killed, and gives -1 and a test failure.
int WaitForProgram(pid_t pid, std::chrono::seconds limit,
                   const std::function<void()>& eachTurn = {});

}  // namespace test_support
