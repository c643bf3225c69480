// Process facts of the POSIX backend.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_util.h"
#include "platform/process.h"
#include "platform/text.h"

namespace plat {
namespace {

std::mutex commandLineMutex;
std::u16string capturedCommandLine;
bool commandLineCaptured = false;

bool IsAsciiLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// '/' or '-' followed by one or more ASCII letters and nothing else.
bool IsSwitchWord(std::string_view argument) {
  if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return false;
  for (char ch : argument.substr(1)) {
    if (!IsAsciiLetter(ch)) return false;
  }
  return true;
}

bool IsQuoted(std::string_view argument) {
  return argument.size() >= 2 && argument.front() == '"' && argument.back() == '"';
}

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
  std::string line;
  for (int i = 0; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (i > 0) line += ' ';
    if (i > 0 && (IsSwitchWord(argument) || IsQuoted(argument))) {
      line += argument;
    } else {
      line += '"';
      line += argument;
      line += '"';
    }
  }
  return posix::FromNativeBytes(line);
}

void CaptureCommandLine(int argc, const char* const* argv) {
  std::lock_guard lock(commandLineMutex);
  capturedCommandLine = CommandLineFromArguments(argc, argv);
  commandLineCaptured = true;
}

std::u16string ProcessCommandLine() {
  std::lock_guard lock(commandLineMutex);
  if (!commandLineCaptured) {
    capturedCommandLine = CommandLineOfThisProcess();
    commandLineCaptured = true;
  }
  return capturedCommandLine;
}

std::u16string ExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0) return {};
  buffer.resize(static_cast<std::size_t>(length));
  return posix::FromNativeBytes(buffer);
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
