// Test controls for the POSIX stand-in answers of platform/system_info.h.
#pragma once

#include <string>
#include <vector>

#include "platform/system_info.h"

namespace plat {

struct TSystemInfoStandIn {
  bool VersionQueryFails = false;
  TOsVersion Version{6, 1, 7601};
  bool VisualStyles = true;
  std::vector<std::u16string> FontNames{u"MS Sans Serif", u"Tahoma", u"Segoe UI", u"Arial"};
};

// The answers in effect; tests change them and restore them with
// ResetSystemInfoStandIn.
TSystemInfoStandIn& SystemInfoStandIn();
void ResetSystemInfoStandIn();

}  // namespace plat
