// Test controls for the POSIX stand-ins of platform/ui.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui.h"

namespace plat {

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

}  // namespace plat
