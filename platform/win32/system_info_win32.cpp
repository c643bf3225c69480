#include <algorithm>

#include "platform/module.h"
#include "platform/system_info.h"
#include "platform/win32/wide_win32.h"

namespace plat {
namespace {

// Face names as the screen's font list holds them: once each, sorted, without the
// vertical-writing variants ("@" prefix).
int CALLBACK AddFaceName(const LOGFONTW* font, const TEXTMETRICW*, DWORD, ::LPARAM names) {
  auto& list = *reinterpret_cast<std::vector<std::u16string>*>(names);
  if (font->lfFaceName[0] != L'@') {
    list.push_back(win32::FromWide(font->lfFaceName, wcslen(font->lfFaceName)));
  }
  return 1;
}

// Releases a device context of the screen.
struct ScreenDcClose : NullMeansNone<HDC> {
  static bool Close(Handle dc) { return ReleaseDC(nullptr, dc) != 0; }
};
using UniqueScreenDc = UniqueResource<ScreenDcClose>;

}  // namespace

bool QueryOsVersion(TOsVersion& version) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;  // 276 bytes: the record without service-pack fields
  // Deprecated but exactly the query wanted; the program's manifest names the systems it
  // supports, so the answer is the real version rather than one for an older program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return false;
#pragma GCC diagnostic pop
  version = TOsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
  return true;
}

bool VisualStylesInEffect() {
  using ThemeQuery = BOOL(WINAPI*)();
  const Result<LoadedModule> theming = LoadedModule::Load(u"UxTheme.dll");
  if (!theming) return false;
  const auto isAppThemed = theming->Function<ThemeQuery>("IsAppThemed");
  const auto isThemeActive = theming->Function<ThemeQuery>("IsThemeActive");
  return isAppThemed != nullptr && isThemeActive != nullptr && isAppThemed() && isThemeActive();
}

std::vector<std::u16string> InstalledFontNames() {
  std::vector<std::u16string> names;
  const UniqueScreenDc screen(GetDC(nullptr));
  if (screen.Get() == nullptr) return names;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(screen.Get(), &wanted, AddFaceName, reinterpret_cast<::LPARAM>(&names), 0);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string_view BuildTargetName() {
#if defined(_WIN64)
  return "x86_64";
#else
  return "i686";
#endif
}

}  // namespace plat
