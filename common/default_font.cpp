// mytool: the default interface font, chosen by the system's version and look.
#include <cstdint>
#include <string>

#include "common/mytool.h"
#include "platform/ascii.h"
#include "platform/system_info.h"

namespace {

// The screen's font list is a case-insensitive list, so its lookup ignores case.
bool FontInstalled(std::u16string_view name) {
  for (const std::u16string& installed : plat::InstalledFontNames()) {
    if (plat::EqualsIgnoreAsciiCase(installed, name)) return true;
  }
  return false;
}

bool ModernLook() {
  return IsVistaOrLater() && plat::VisualStylesInEffect();
}

// Filled on first use and kept for the life of the process.
std::u16string cachedFontName;
std::int32_t cachedFontSize = 0;

}  // namespace

bool IsVistaOrLater() {
  plat::TOsVersion version;
  return plat::QueryOsVersion(version) && version.Major >= 6;
}

std::u16string DefaultFontName() {
  if (!cachedFontName.empty()) return cachedFontName;
  std::u16string name = u"MS Sans Serif";
  if (FontInstalled(u"Tahoma")) name = u"Tahoma";
  if (ModernLook() && FontInstalled(u"Segoe UI")) name = u"Segoe UI";
  cachedFontName = name;
  return name;
}

std::int32_t DefaultFontSize() {
  if (cachedFontSize == 0) cachedFontSize = ModernLook() ? 9 : 8;
  return cachedFontSize;
}

void ResetDefaultFontCaches() {
  cachedFontName.clear();
  cachedFontName.shrink_to_fit();
  cachedFontSize = 0;
}
