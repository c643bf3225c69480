#include "app/crash_report_settings.h"

#include <charconv>

#include "platform/ascii.h"
#include "platform/text.h"

namespace {

constexpr std::uint32_t kLongestFreezeTimeout = 86400;

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

void Apply(CrashReportSettings& settings, std::string_view key, std::string_view value) {
  if (plat::EqualsIgnoreAsciiCase(key, "Enabled")) {
    if (value == "1" || value == "0") settings.enabled = value == "1";
  } else if (plat::EqualsIgnoreAsciiCase(key, "ReportFolder")) {
    settings.reportFolder = plat::Utf8ToUtf16(value);
  } else if (plat::EqualsIgnoreAsciiCase(key, "FreezeTimeout")) {
    std::uint32_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error == std::errc() && end == value.data() + value.size() && seconds >= 1 &&
        seconds <= kLongestFreezeTimeout) {
      settings.freezeTimeoutSeconds = seconds;
    }
  }
}

}  // namespace

CrashReportSettings ParseCrashReportSettings(std::string_view text) {
  CrashReportSettings settings;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    Apply(settings, Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
  }
  return settings;
}
