// The crash reporter's settings: a short text compiled into the program (a resource on
// Windows), so a support engineer can change them by rebuilding, never at run time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CrashReportSettings {
  bool enabled = true;                      // reports and the freeze watch
  std::u16string reportFolder;              // empty: the user's temporary folder
  std::uint32_t freezeTimeoutSeconds = 60;  // main thread without an answer this long
};

// Lines "Key=Value" in UTF-8: Enabled (1 or 0), ReportFolder (a path, or empty) and
// FreezeTimeout (whole seconds, 1 to 86400). Keys are matched without regard to ASCII
// case; blanks around keys and values are ignored; lines starting with ';' or '#' are
// comments. A line that is none of these, an unknown key or an unusable value leaves
// that setting at its default, so a missing or damaged text gives the defaults.
CrashReportSettings ParseCrashReportSettings(std::string_view text);
