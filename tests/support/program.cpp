/*
 * Runs a program as a child process and polls it until it ends. A caller builds the environment as
 * a list of strings, may pass it through InLocale, and hands it to StartProgram in a ProgramStart;
 * the process id that comes back goes to WaitForProgram, which reaps the child. A failed start or
 * a timeout is recorded as a gtest failure and a return value, so the caller carries on and must
 * look at it.
 */
#include "tests/support/program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string_view>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

// The pointers lead into the strings' own storage, so the vector must outlive them unchanged. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::filesystem::path& temporaryFolder) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view variable(*entry);
    // An inherited TMPDIR is dropped so that the one appended below is the only entry of that
    // name.
    if (variable.starts_with("RASAPI32_DIR=") || variable.starts_with("TMPDIR=")) continue;
    environment.emplace_back(variable);
  }
  environment.push_back("TMPDIR=" + temporaryFolder.string());
  return environment;
}

std::vector<std::string> InLocale(std::vector<std::string> environment, std::string_view locale) {
  // LC_ALL outranks LC_CTYPE, which outranks LANG, so LANG decides only once both are gone.
  std::erase_if(environment, [](std::string_view variable) {
    return variable.starts_with("LC_ALL=") || variable.starts_with("LC_CTYPE=") ||
           variable.starts_with("LANG=");
  });
  environment.push_back("LANG=" + std::string(locale));
  return environment;
}

pid_t StartProgram(const ProgramStart& start) {
  // Copies, because posix_spawn takes pointers to non-const characters and start is const.
  std::vector<std::string> arguments = start.arguments;
  std::vector<std::string> environment = start.environment;
  const std::vector<char*> argv = PointersTo(arguments);
  const std::vector<char*> envp = PointersTo(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added, so relative output paths resolve inside this
  // folder.
  if (!start.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, start.standardOutput.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, start.standardError.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start the program: " << spawned;
    // Not an id to wait for: waitpid and kill take 0 as the caller's whole process group.
    return 0;
  }
  return pid;
}

int WaitForProgram(pid_t pid, std::chrono::seconds limit, const std::function<void()>& eachTurn) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, 0 means the child is still running.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program has not ended within " << limit.count() << " s";
      return -1;
    }
    if (eachTurn) eachTurn();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A program ended by SIGSEGV, signal 11, gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace test_support
