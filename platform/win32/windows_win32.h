// <windows.h> for the win32 backend files. Each file includes the platform headers it
// implements first and this header after them: the platform layer names some constants
// and functions as Windows does (WM_CLOSE, DT_WORDBREAK, GetFileAttributes), which
// <windows.h> defines as macros; after it the constants expand to the same values, and
// the two function-name macros are removed so the layer's own names stay.
#pragma once

// Wide-character names throughout (IDC_ARROW and the like).
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef GetFileAttributes
#undef SetFileAttributes
