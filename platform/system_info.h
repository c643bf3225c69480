// Facts about the system that the default interface font depends on: the version,
// whether visual styles are in effect, and the installed font names.
//
// Windows: GetVersionExW with the 276-byte version record; the theming library loaded
// with IsAppThemed and IsThemeActive both true; the screen's font list. POSIX: fixed
// answers of the stand-in (Windows 6.1 with visual styles on and the fonts
// "MS Sans Serif", "Tahoma", "Segoe UI", "Arial"), which tests may change through
// platform/posix/testing.h.
// Backends implement: every declaration here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct TOsVersion {
  std::uint32_t Major = 0;
  std::uint32_t Minor = 0;
  std::uint32_t Build = 0;
};

// False when the version query fails; the version is then left unchanged.
bool QueryOsVersion(TOsVersion& version);
bool VisualStylesInEffect();
std::vector<std::u16string> InstalledFontNames();

// The target the program was built for, as reports name it: "i686" or "x86_64" on
// Windows, "POSIX" elsewhere.
std::string_view BuildTargetName();

}  // namespace plat
