// Process facts of the POSIX backend.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "platform/posix/posix_util.h"
#include "platform/process.h"
#include "platform/text.h"

namespace plat {
namespace {

std::mutex commandLineMutex;
std::vector<std::string> capturedArguments;  // argv, until taken
std::u16string commandLine;                  // as the program set it
std::string capturedProgramPath;             // argv[0] as the starter gave it

// The whole content of a file of the kernel's process information; empty when it cannot
// be read. Read without iostreams: their code and locale set-up would double the memory
// of the short-lived program.
std::string ReadProcessFile(const char* path) {
  posix::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  std::string content;
  if (!fd.Valid()) return content;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return content;
    content.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

void CaptureArguments(int argc, const char* const* argv) {
  std::lock_guard lock(commandLineMutex);
  SecureWipe(capturedArguments);
  // Room made first: a list that grew would move short arguments, a password among them,
  // and give their old places back unwiped.
  capturedArguments.reserve(static_cast<std::size_t>(std::max(argc, 0)));
  for (int i = 0; i < argc; ++i) capturedArguments.emplace_back(argv[i]);
  capturedProgramPath = argc > 0 ? argv[0] : "";
}

Wiped<std::vector<std::string>> TakeCapturedArguments() {
  std::lock_guard lock(commandLineMutex);
  return Wiped(std::exchange(capturedArguments, {}));
}

void SetProcessCommandLine(std::string_view line) {
  std::lock_guard lock(commandLineMutex);
  SecureWipe(commandLine);
  commandLine = posix::FromNativeBytes(line);
}

void WipeArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) SecureZero(argv[i], std::strlen(argv[i]));
}

std::u16string ProcessCommandLine() {
  std::lock_guard lock(commandLineMutex);
  return commandLine;
}

void WipeProcessCommandLine() {
  std::lock_guard lock(commandLineMutex);
  SecureWipe(commandLine);
}

std::u16string ExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return posix::FromNativeBytes(buffer);
}

std::u16string ProgramPath() {
  std::string started;
  {
    std::lock_guard lock(commandLineMutex);
    started = capturedProgramPath;
  }
  const std::size_t slash = started.rfind('/');
  if (slash == std::string::npos) return ExecutablePath();
  // The folder resolved, the last component kept as named: a link stays a link.
  const std::string folder = slash == 0 ? "/" : started.substr(0, slash);
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                       &std::free);
  if (!resolved) return ExecutablePath();
  std::string path = resolved.get();
  if (path.back() != '/') path += '/';
  path += started.substr(slash + 1);
  return posix::FromNativeBytes(path);
}

char16_t PathDelimiter() {
  return u'/';
}

void Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t GetTickCount() {
  auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return static_cast<std::uint32_t>(ms);  // wraps at 2^32 like the Windows counter
}

bool IsDebuggerPresent() {
  const std::string status = ReadProcessFile("/proc/self/status");
  constexpr std::string_view kTracerField = "TracerPid:";
  for (std::string_view rest = status; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.starts_with(kTracerField)) {
      std::size_t digits = line.find_first_not_of(" \t", kTracerField.size());
      long tracer = 0;
      if (digits != std::string::npos) {
        std::from_chars(line.data() + digits, line.data() + line.size(), tracer);
      }
      return tracer != 0;
    }
  }
  return false;
}

}  // namespace plat
