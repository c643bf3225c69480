/*
 * Answers queries about the system's version, visual styles and fonts from one shared struct that
 * tests overwrite through a reference; it starts with its defaults, and assigning a fresh struct
 * brings them back.
 */
#include "platform/posix/testing.h"

namespace plat {

TSystemInfoStandIn& SystemInfoStandIn() {
  static TSystemInfoStandIn answers;
  return answers;
}

void ResetSystemInfoStandIn() {
  SystemInfoStandIn() = TSystemInfoStandIn{};
}

bool QueryOsVersion(TOsVersion& version) {
  const TSystemInfoStandIn& answers = SystemInfoStandIn();
  if (answers.VersionQueryFails) return false;
  version = answers.Version;
  return true;
}

bool VisualStylesInEffect() {
  return SystemInfoStandIn().VisualStyles;
}

std::vector<std::u16string> InstalledFontNames() {
  return SystemInfoStandIn().FontNames;
}

std::string_view BuildTargetName() {
  return "POSIX";
}

}  // namespace plat
