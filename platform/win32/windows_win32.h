// <windows.h> for the win32 backend files, and the only way they take it in.
//
// The platform layer names some constants and functions as Windows does (WM_CLOSE,
// DT_WORDBREAK, GetFileAttributes), which <windows.h> defines as macros. So the layer's
// headers that hold such names come in first, whatever a file includes before this
// one; after <windows.h> the constants expand to the same values, and the two
// function-name macros are removed so that the layer's own names stay. Taking
// <windows.h> any other way before a layer header would break that, and fails here.
#pragma once

#ifdef _WINDOWS_
#error "<windows.h> came in before platform/win32/windows_win32.h: include this header instead"
#endif

#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/ui.h"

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
