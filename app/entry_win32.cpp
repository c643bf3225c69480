// The Windows process entry: a GUI program entered through wWinMain (linked with
// -mwindows -municode). Windows keeps the process command line itself
// (GetCommandLineW), so nothing is captured here. The entry's parameters are unused;
// it is declared by hand so that no unit outside platform/win32 includes <windows.h>.
#include "app/program.h"
#include "platform/library_abi.h"

struct HINSTANCE__;

extern "C" int RZ_STDCALL wWinMain(HINSTANCE__*, HINSTANCE__*, wchar_t*, int) {
  return RunWithUnits();
}
