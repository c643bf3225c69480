// Windows, the message queue and loop, message boxes, screen metrics and the cursor.
//
// The Windows backend maps these onto the user-interface API one to one. The POSIX
// backend needs no display: windows are records in this process, messages travel
// through an in-process queue (PostMessageW may be called from any thread), timers fire
// from the loop by the clock, a message box is one line "caption: text" on standard
// error and returns at once, and the screen metrics are fixed answers that tests can set.
// Backends implement: every function declared here; the records and constants are inline.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/color.h"

namespace plat {

struct WindowRecord;
using HWND = WindowRecord*;  // an opaque window handle; nullptr is "no window"

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// --- Messages ---
inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_NCHITTEST = 0x0084;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr LRESULT HTTRANSPARENT = -1;

// --- ShowWindow commands ---
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// --- Window styles ---
inline constexpr std::uint32_t WS_OVERLAPPED = 0x00000000;
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;

inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr std::uint32_t WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr std::uint32_t WS_EX_RTLREADING = 0x00002000;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;
inline constexpr std::uint32_t WS_EX_NOACTIVATE = 0x08000000;

// --- Window class styles ---
inline constexpr std::uint32_t CS_VREDRAW = 0x0001;
inline constexpr std::uint32_t CS_HREDRAW = 0x0002;
inline constexpr std::uint32_t CS_DBLCLKS = 0x0008;
inline constexpr std::uint32_t CS_SAVEBITS = 0x0800;
inline constexpr std::uint32_t CS_DROPSHADOW = 0x00020000;

// --- GetSystemMetrics indexes ---
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;

// --- Message box flags and answers ---
inline constexpr std::uint32_t MB_ICONSTOP = 0x0010;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x0040;
inline constexpr std::uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr int IDOK = 1;

// Everything a window is created from: the framework's window-creation parameters.
struct TCreateParams {
  std::u16string Caption;
  std::uint32_t Style = 0;
  std::uint32_t ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  HWND WndParent = nullptr;  // parent of a child window, owner of a top-level one
  std::uint32_t ClassStyle = 0;
  TColor Background = 0;  // the class background brush colour
  std::u16string WinClassName;
};

// Receives the messages of one window. Returns the message's result.
using WindowProcedure = std::function<LRESULT(HWND, std::uint32_t, WPARAM, LPARAM)>;

// CreateWindowExW from the parameters; the window is visible at once only when the
// style has WS_VISIBLE. nullptr when it cannot be created.
HWND CreateWindowFromParams(const TCreateParams& params, WindowProcedure procedure);
// A window that only receives messages: never shown and not among the top-level windows
// (a message-only window on Windows). nullptr when it cannot be created.
HWND CreateMessageWindow(WindowProcedure procedure);
// DestroyWindow: the window gets WM_DESTROY and its handle becomes invalid.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
// The default handling of a message the window's procedure does not handle itself.
LRESULT DefWindowProcW(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);

bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
// Position and size of the window's outer rectangle, without activating it.
bool MoveWindow(HWND window, int x, int y, int width, int height);
bool SetWindowTextW(HWND window, std::u16string_view text);
// AdjustWindowRectEx: the outer size of a window of these styles with the client size
// given (POSIX: a sizing frame is 8 pixels a side, a thin border 1, a caption 23).
void AdjustWindowSize(int& width, int& height, std::uint32_t style, std::uint32_t exStyle);

// The facts a window record holds, for tests and the framework's own checks.
struct WindowFacts {
  TCreateParams params;  // as created; X, Y, Width, Height, Caption as last set
  bool visible = false;
  bool activated = false;  // ever activated (made the active window)
};
WindowFacts QueryWindow(HWND window);

// --- Message queue of the calling thread ---
struct TMsg {
  HWND hwnd = nullptr;
  std::uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// Safe from any thread; false when the window does not exist.
bool PostMessageW(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Removes and returns the next message, if any (a due timer counts as one).
bool PeekMessageW(TMsg& message);
// Blocks until a message is there, without removing it.
void WaitMessage();
// Hands the message to its window's procedure.
LRESULT DispatchMessageW(const TMsg& message);
// From any thread: posts an empty message to the thread that runs the windows, so that
// its WaitMessage returns (PostThreadMessageW with WM_NULL).
void WakeMessageLoop();

// SetTimer/KillTimer on a window: WM_TIMER with the timer's id every `milliseconds`,
// generated when the queue is otherwise empty, at most one pending per timer.
bool SetTimer(HWND window, std::uintptr_t id, std::uint32_t milliseconds);
bool KillTimer(HWND window, std::uintptr_t id);

// --- Screen, focus, cursor ---
int GetSystemMetrics(int index);
// The calling thread's active window; nullptr when there is none.
HWND GetActiveWindow();
// Shows the framework cursor (crDefault, crHourGlass, ...) on the screen.
void SetScreenCursor(int frameworkCursor);

// --- COM and OLE of the calling thread (the shell units need them; nothing on POSIX) ---
void InitializeComForThread();
void FinalizeComForThread();

// --- Message box ---
// MessageBoxW(owner, text, caption, flags); returns the button chosen (IDOK).
int MessageBoxW(HWND owner, std::u16string_view text, std::u16string_view caption,
                std::uint32_t flags);

// One line of an unexpected error for whoever started the program: standard error.
void WriteErrorLine(std::u16string_view text);
// The same for text already in UTF-8, without the heap (the crash reporter writes it
// after a fault); on Windows a line longer than 1023 bytes is cut.
void WriteErrorLineUtf8(std::string_view text) noexcept;

}  // namespace plat
