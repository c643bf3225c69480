// Process facts of the POSIX backend.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/memory.h"
#include "platform/posix/posix_util.h"
#include "platform/posix/testing.h"
#include "platform/process.h"
#include "platform/text.h"

namespace plat {
namespace {

std::mutex commandLineMutex;
std::u16string capturedCommandLine;
bool commandLineCaptured = false;
std::string capturedProgramPath;  // argv[0] as the starter gave it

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

// The arguments of this process as the kernel holds them, for a program that did not
// capture its argv.
std::u16string CommandLineOfThisProcess() {
  std::string raw = ReadProcessFile("/proc/self/cmdline");
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < raw.size();) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    arguments.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  return CommandLineFromArguments(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

std::u16string CommandLineFromArguments(int argc, const char* const* argv) {
  if (argc <= 0) return {};
  const std::vector<std::string_view> parameters(argv + 1, argv + argc);
  std::string line = QuotedProgramPath(argv[0]);
  std::string joined = CommandLineParameters(parameters);
  if (!parameters.empty()) {
    line.reserve(line.size() + 1 + joined.size());
    line += ' ';
    line += joined;
  }
  std::u16string text = posix::FromNativeBytes(line);
  SecureWipe(joined);
  SecureWipe(line);
  return text;
}

void CaptureCommandLine(int argc, const char* const* argv) {
  std::lock_guard lock(commandLineMutex);
  SecureWipe(capturedCommandLine);
  capturedCommandLine = CommandLineFromArguments(argc, argv);
  capturedProgramPath = argc > 0 ? argv[0] : "";
  commandLineCaptured = true;
}

void WipeArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) SecureZero(argv[i], std::strlen(argv[i]));
}

std::u16string ProcessCommandLine() {
  std::lock_guard lock(commandLineMutex);
  if (!commandLineCaptured) {
    capturedCommandLine = CommandLineOfThisProcess();
    commandLineCaptured = true;
  }
  return capturedCommandLine;
}

void WipeProcessCommandLine() {
  std::lock_guard lock(commandLineMutex);
  SecureWipe(capturedCommandLine);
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
