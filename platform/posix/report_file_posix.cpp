// What a crash report reads and writes on POSIX: the loaded modules from /proc/self/maps,
// the report file in its folder, and the calendar time and process id that name it. All
// but the folder's setting is async-signal-safe.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/ascii.h"
#include "platform/crash.h"
#include "platform/posix/posix_util.h"

namespace plat {
namespace {

// Set ahead of a crash by SetReportFolder, so that WriteReportFile only reads it and allocates
// nothing. While it is empty, no report can be written.
std::string reportFolder;  // UTF-8, no trailing delimiter

// Parses "start-end perms offset dev inode path" of /proc/self/maps.
bool ParseMapsLine(std::string_view line, ModuleSpan& span, std::uintmax_t& offset) {
  auto field = [&line]() {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const std::size_t end = std::min(line.find(' '), line.size());
    std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
  };
  auto hex = [](std::string_view text, std::uintmax_t& value) {
    value = 0;
    if (text.empty()) return false;
    for (char ch : text) {
      const std::optional<int> digit = plat::AsciiHexDigitValue(ch);
      if (!digit) return false;
      value = value * 16 + static_cast<unsigned>(*digit);
    }
    return true;
  };
  const std::string_view range = field();
  field();  // permissions
  const std::string_view offsetText = field();
  field();  // device
  field();  // inode
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const std::size_t dash = range.find('-');
  std::uintmax_t start = 0;
  std::uintmax_t end = 0;
  if (dash == std::string_view::npos || !hex(range.substr(0, dash), start) ||
      !hex(range.substr(dash + 1), end) || !hex(offsetText, offset) || !line.starts_with('/')) {
    return false;
  }
  span.base = static_cast<std::uintptr_t>(start);
  span.end = static_cast<std::uintptr_t>(end);
  const std::size_t length = std::min(line.size(), sizeof span.path - 1);
  std::memcpy(span.path, line.data(), length);
  span.path[length] = '\0';
  return true;
}

// Adds one mapping: it widens the module of its file, or starts one where the file is
// mapped from its beginning (the load address that offsets are counted from).
void AddMapping(std::span<ModuleSpan> modules, std::size_t& count, const ModuleSpan& mapping,
                std::uintmax_t offset) {
  // A known file is widened whatever its offset, even when the array is full; base stays that of
  // its first mapping. Mappings 1000-2000 and 2000-5000 become 1000-5000.
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strcmp(modules[i].path, mapping.path) == 0) {
      modules[i].end = std::max(modules[i].end, mapping.end);
      return;
    }
  }
  // A file first met at a non-zero offset is left out, as is a new file once the array is full.
  if (offset == 0 && count < modules.size()) modules[count++] = mapping;
}

int Open(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// write may take only part of the text, so the loop goes on from where it stopped. A return of 0
// counts as failure, which keeps the loop from spinning; empty text succeeds without a call.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::size_t ListLoadedModules(std::span<ModuleSpan> modules) noexcept {
  const int fd = Open("/proc/self/maps", O_RDONLY);
  if (fd < 0) return 0;
  std::size_t count = 0;
  char chunk[4096];
  char line[1024];
  // Kept across reads, because a line may begin in one chunk and end in the next.
  std::size_t lineLength = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] != '\n') {
        // Bytes beyond the buffer are dropped up to the newline, so an overlong line loses the
        // tail of its path, not its addresses.
        if (lineLength < sizeof line) line[lineLength++] = chunk[i];
        continue;
      }
      ModuleSpan mapping;
      std::uintmax_t offset = 0;
      if (ParseMapsLine(std::string_view(line, lineLength), mapping, offset)) {
        AddMapping(modules, count, mapping, offset);
      }
      lineLength = 0;
    }
  }
  ::close(fd);
  return count;
}

void SetReportFolder(std::u16string_view folder) {
  std::string path;
  if (!folder.empty()) {
    // A folder without a native form leaves the path empty, and WriteReportFile then refuses.
    path = posix::NativePath(folder).value_or(std::string());
  } else {
    const char* temporary = std::getenv("TMPDIR");
    path = temporary && *temporary ? temporary : "/tmp";
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  reportFolder = path;
}

bool WriteReportFile(std::string_view fileName, std::string_view text) noexcept {
  char path[4096];
  // The 1 is for the slash, and >= keeps a byte for the terminator: a folder of 4000 bytes takes a
  // name of up to 94.
  if (reportFolder.empty() || reportFolder.size() + 1 + fileName.size() >= sizeof path) {
    return false;
  }
  std::size_t at = reportFolder.size();
  std::memcpy(path, reportFolder.data(), at);
  path[at++] = '/';
  std::memcpy(path + at, fileName.data(), fileName.size());
  path[at + fileName.size()] = '\0';
  // A new file only: never through a link someone planted in a shared folder.
  const int fd = Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text);
  // close comes first so that the descriptor is released even after a failed write; a partly
  // written file stays in the folder.
  return ::close(fd) == 0 && written;
}

UtcDateTime CurrentUtcDateTime() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Days to civil date (proleptic Gregorian), without the locale-aware library calls.
  const std::int64_t seconds = now.tv_sec;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds toward zero, so a time before 1970 is moved back into its own day: -1 second
  // becomes day -1, 86399 seconds in.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Counts from 1 March of year 0 instead of 1970-01-01, so that a leap day is the last day of its
  // counted year. 2000-02-29 is day 11016, here 730484: era 4, dayOfEra 146096, yearOfEra 399,
  // dayOfYear 365, monthIndex 11, hence day 29, month 2, year 399 + 1600 + 1.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  UtcDateTime time;
  time.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  time.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
  time.hour = static_cast<int>(rest / 3600);
  time.minute = static_cast<int>(rest % 3600 / 60);
  time.second = static_cast<int>(rest % 60);
  return time;
}

std::uint32_t CurrentProcessId() noexcept {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace plat
