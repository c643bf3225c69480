// read_box <caption> <seconds>: waits for a message box with that caption and prints
// what another program can read of it and of its process's other top-level windows:
//   box.text=<the box's static text>
//   box.topmost=<1 when the box stays above other windows>
//   box.xwindow=<the X window Wine shows it in, for xdotool>
//   virtual=<left> <top> <width> <height> of the virtual screen
//   window=<class>|<caption>|<left> <top> <width> <height>|<style hex>|<ex style hex>|
//          <visible>|<owner class>       (one line for each other top-level window)
// The box's text is a child control that X never sees, so it is read here, from inside.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/wine/window_text.h"

namespace {

struct Search {
  const wchar_t* caption;
  HWND box = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  if (ClassOf(window) == L"#32770" && WindowText(window) == search.caption) {
    search.box = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK PrintProcessWindow(HWND window, LPARAM data) {
  const auto& box = *reinterpret_cast<HWND*>(data);
  DWORD boxProcess = 0;
  DWORD process = 0;
  GetWindowThreadProcessId(box, &boxProcess);
  GetWindowThreadProcessId(window, &process);
  if (window == box || process != boxProcess) return TRUE;
  RECT rect{};
  GetWindowRect(window, &rect);
  std::printf("window=%s|%s|%ld %ld %ld %ld|%lx|%lx|%d|%s\n", Utf8(ClassOf(window)).c_str(),
              Utf8(WindowText(window)).c_str(), rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top, static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
              static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)),
              IsWindowVisible(window) ? 1 : 0, Utf8(ClassOf(GetWindow(window, GW_OWNER))).c_str());
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: read_box <caption> <seconds>\n", stderr);
    return 2;
  }
  Search search{argv[1]};
  std::wstring text;
  const DWORD deadline =
      GetTickCount() + 1000 * static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  // The box counts once it is on screen with its text in place.
  for (;;) {
    search.box = nullptr;
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.box != nullptr && IsWindowVisible(search.box)) {
      EnumChildWindows(search.box, ReadStaticText, reinterpret_cast<LPARAM>(&text));
      if (!text.empty()) break;
    }
    if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
      std::fputs("read_box: no such box\n", stderr);
      return 1;
    }
    Sleep(50);
  }
  std::printf("box.text=%s\n", Utf8(text).c_str());
  std::printf("box.topmost=%d\n",
              (GetWindowLongW(search.box, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0);
  std::printf("box.xwindow=%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(
                                        GetPropW(search.box, L"__wine_x11_whole_window"))));
  std::printf("virtual=%d %d %d %d\n", GetSystemMetrics(SM_XVIRTUALSCREEN),
              GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
              GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EnumWindows(PrintProcessWindow, reinterpret_cast<LPARAM>(&search.box));
  std::fflush(stdout);
  return 0;
}
