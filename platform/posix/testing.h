// The test controls of the POSIX backend, for tests only: the answers of its stand-ins
// for the display and the system, what they recorded, and the freeze watch's signal. The
// seams both backends share come with platform/test_seams.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"
#include "platform/test_seams.h"
#include "platform/ui.h"

namespace plat {

// --- Windows and the screen (platform/ui.h) ---

// The arguments of the last MessageBoxW call, beyond the line it writes.
struct MessageBoxCall {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  std::uint32_t flags = 0;
};
MessageBoxCall LastMessageBox();

// The cursor last shown on the screen.
int ShownScreenCursor();

// The stand-in's answer for one metric (1920 x 1080 at 0, 0 by default).
void SetSystemMetricForTesting(int index, int value);

// --- The ANSI code page (platform/text.h) ---

// The code page the locale of the environment gives now (AnsiCodePage reads it once);
// SetAnsiCodePageForTests (platform/test_seams.h) pins another.
unsigned LocaleAnsiCodePage();

// --- The freeze watch (platform/crash.h) ---

// The real-time signal its timer sends to the main thread.
int FreezeWatchSignal();

// --- System information (platform/system_info.h) ---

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
