// Windows and the message loop on the user-interface API. A window record pairs the
// native window with the procedure the framework gave it; the native window procedure
// finds the record through the window's user data and hands the message on.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui.h"
#include "platform/win32/canvas_win32.h"
#include "platform/win32/wide_win32.h"

namespace plat {

struct WindowRecord {
  ::HWND native = nullptr;
  WindowProcedure procedure;
  TCreateParams params;
  bool created = false;  // CreateWindowExW has returned: the framework holds the handle
  bool activated = false;
};

namespace {

constexpr char16_t kDefaultClassName[] = u"TRavirizWindow";

// The thread that creates the windows and runs their message loop.
std::atomic<DWORD> windowThread = 0;

// The live records, looked up under the lock: PostMessageW may come from any thread.
struct Registry {
  std::mutex mutex;
  std::map<WindowRecord*, std::unique_ptr<WindowRecord>> records;
};

Registry& Records() {
  static Registry registry;
  return registry;
}

::HWND NativeOf(HWND window) {
  Registry& registry = Records();
  std::lock_guard lock(registry.mutex);
  return registry.records.contains(window) ? window->native : nullptr;
}

// The record of one of our windows; nullptr for any other window.
WindowRecord* RecordOf(::HWND native) {
  if (native == nullptr) return nullptr;
  auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(native, GWLP_USERDATA));
  Registry& registry = Records();
  std::lock_guard lock(registry.mutex);
  auto it = registry.records.find(record);
  return it != registry.records.end() && record->native == native ? record : nullptr;
}

void Forget(WindowRecord* record) {
  Registry& registry = Records();
  std::unique_ptr<WindowRecord> owned;  // destroyed after the lock is left
  std::lock_guard lock(registry.mutex);
  auto it = registry.records.find(record);
  if (it == registry.records.end()) return;
  owned = std::move(it->second);
  registry.records.erase(it);
}

::LRESULT CALLBACK NativeProcedure(::HWND native, UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* record =
        static_cast<WindowRecord*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    record->native = native;
    SetWindowLongPtrW(native, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
  }
  WindowRecord* record = RecordOf(native);
  if (record != nullptr && message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
    record->activated = true;
  }
  ::LRESULT result = 0;
  // Messages of the window's creation come before the framework holds its handle.
  if (record == nullptr || !record->created || !record->procedure) {
    result = ::DefWindowProcW(native, message, wParam, lParam);
  } else {
    // A copy: the handler may destroy the window, and the record with it.
    const WindowProcedure procedure = record->procedure;
    if (message == WM_PAINT) {
      const win32::PaintScope paint(native);
      result = procedure(record, message, wParam, lParam);
    } else {
      result = procedure(record, message, wParam, lParam);
    }
  }
  if (message == WM_NCDESTROY && record != nullptr) Forget(record);
  return result;
}

// Window classes are registered once per name, with the class style and background of
// the first window of that name, and live as long as the process.
class WindowClasses {
 public:
  const wchar_t* Register(const TCreateParams& params) {
    std::lock_guard lock(mutex_);
    const std::wstring name =
        win32::Wide(params.WinClassName.empty() ? kDefaultClassName : params.WinClassName);
    auto it = names_.find(name);
    if (it != names_.end()) return it->c_str();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = params.ClassStyle;
    windowClass.lpfnWndProc = NativeProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = Brush(params.Background);
    windowClass.lpszClassName = name.c_str();
    if (RegisterClassExW(&windowClass) == 0) return nullptr;
    return names_.insert(name).first->c_str();
  }

 private:
  HBRUSH Brush(TColor color) {
    // A system colour's brush is named by its index plus one and follows the colour.
    if (win32::IsSystemColor(color)) {
      return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(win32::SystemColorIndex(color) + 1));
    }
    brushes_.emplace_back(CreateSolidBrush(win32::ColorRef(color)));
    return static_cast<HBRUSH>(brushes_.back().Get());
  }

  std::mutex mutex_;
  std::set<std::wstring> names_;
  std::vector<win32::UniqueGdiObject> brushes_;
};

WindowClasses& Classes() {
  static WindowClasses classes;
  return classes;
}

TMsg FromNative(const MSG& native) {
  return TMsg{RecordOf(native.hwnd), native.message, native.wParam, native.lParam};
}

// A message for a window that is not ours (the input method's, say) never reaches the
// framework: it is dispatched here. True when the message is the framework's.
bool IsFrameworkMessage(const MSG& native) {
  if (native.hwnd == nullptr || RecordOf(native.hwnd) != nullptr) return true;
  TranslateMessage(&native);
  ::DispatchMessageW(&native);
  return false;
}

}  // namespace

namespace {

// The window of a record, created under `parent` (a window's owner, or HWND_MESSAGE).
HWND CreateRecordWindow(const TCreateParams& params, WindowProcedure procedure, ::HWND parent) {
  const wchar_t* className = Classes().Register(params);
  if (className == nullptr) return nullptr;
  auto owned = std::make_unique<WindowRecord>();
  WindowRecord* record = owned.get();
  record->procedure = std::move(procedure);
  record->params = params;
  {
    Registry& registry = Records();
    std::lock_guard lock(registry.mutex);
    registry.records.emplace(record, std::move(owned));
  }
  const std::wstring caption = win32::Wide(params.Caption);
  const ::HWND native = CreateWindowExW(params.ExStyle, className, caption.c_str(), params.Style,
                                        params.X, params.Y, params.Width, params.Height, parent,
                                        nullptr, GetModuleHandleW(nullptr), record);
  if (native == nullptr) {
    Forget(record);
    return nullptr;
  }
  record->created = true;
  windowThread = GetCurrentThreadId();
  return record;
}

}  // namespace

HWND CreateWindowFromParams(const TCreateParams& params, WindowProcedure procedure) {
  return CreateRecordWindow(params, std::move(procedure), NativeOf(params.WndParent));
}

HWND CreateMessageWindow(WindowProcedure procedure) {
  TCreateParams params;
  params.WinClassName = u"TRavirizMessageWindow";
  // HWND_MESSAGE, spelt out: inside this namespace HWND names the layer's handle type.
  const auto messageOnly = reinterpret_cast<::HWND>(static_cast<INT_PTR>(-3));
  return CreateRecordWindow(params, std::move(procedure), messageOnly);
}

bool DestroyWindow(HWND window) {
  const ::HWND native = NativeOf(window);
  return native != nullptr && ::DestroyWindow(native) != 0;
}

bool IsWindow(HWND window) {
  return NativeOf(window) != nullptr;
}

LRESULT DefWindowProcW(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  const ::HWND native = NativeOf(window);
  return native == nullptr ? 0 : ::DefWindowProcW(native, message, wParam, lParam);
}

bool ShowWindow(HWND window, int command) {
  const ::HWND native = NativeOf(window);
  return native != nullptr && ::ShowWindow(native, command) != 0;
}

bool IsWindowVisible(HWND window) {
  const ::HWND native = NativeOf(window);
  return native != nullptr && ::IsWindowVisible(native) != 0;
}

bool MoveWindow(HWND window, int x, int y, int width, int height) {
  const ::HWND native = NativeOf(window);
  return native != nullptr &&
         SetWindowPos(native, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

bool SetWindowTextW(HWND window, std::u16string_view text) {
  const ::HWND native = NativeOf(window);
  return native != nullptr && ::SetWindowTextW(native, win32::Wide(text).c_str()) != 0;
}

void AdjustWindowSize(int& width, int& height, std::uint32_t style, std::uint32_t exStyle) {
  RECT rect{0, 0, width, height};
  if (!AdjustWindowRectEx(&rect, style, FALSE, exStyle)) return;
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
}

WindowFacts QueryWindow(HWND window) {
  const ::HWND native = NativeOf(window);
  if (native == nullptr) return {};
  WindowFacts facts;
  facts.params = window->params;
  facts.activated = window->activated;
  facts.visible = ::IsWindowVisible(native) != 0;
  RECT rect{};
  if (GetWindowRect(native, &rect)) {
    facts.params.X = rect.left;
    facts.params.Y = rect.top;
    facts.params.Width = rect.right - rect.left;
    facts.params.Height = rect.bottom - rect.top;
  }
  std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(native)) + 1, L'\0');
  const int length = GetWindowTextW(native, caption.data(), static_cast<int>(caption.size()));
  facts.params.Caption = win32::FromWide(caption.data(), static_cast<std::size_t>(length));
  return facts;
}

bool PostMessageW(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  const ::HWND native = NativeOf(window);
  if (window != nullptr && native == nullptr) return false;
  return ::PostMessageW(native, message, wParam, lParam) != 0;
}

void WakeMessageLoop() {
  if (const DWORD thread = windowThread) PostThreadMessageW(thread, WM_NULL, 0, 0);
}

void PostQuitMessage(int exitCode) {
  ::PostQuitMessage(exitCode);
}

bool PeekMessageW(TMsg& message) {
  MSG native;
  while (::PeekMessageW(&native, nullptr, 0, 0, PM_REMOVE)) {
    if (IsFrameworkMessage(native)) {
      message = FromNative(native);
      return true;
    }
  }
  return false;
}

void WaitMessage() {
  ::WaitMessage();
}

LRESULT DispatchMessageW(const TMsg& message) {
  const ::HWND native = NativeOf(message.hwnd);
  if (native == nullptr) return 0;
  const MSG nativeMessage{native, message.message, message.wParam, message.lParam, 0, {}};
  TranslateMessage(&nativeMessage);
  return ::DispatchMessageW(&nativeMessage);
}

bool SetTimer(HWND window, std::uintptr_t id, std::uint32_t milliseconds) {
  const ::HWND native = NativeOf(window);
  return native != nullptr && ::SetTimer(native, id, milliseconds, nullptr) != 0;
}

bool KillTimer(HWND window, std::uintptr_t id) {
  const ::HWND native = NativeOf(window);
  return native != nullptr && ::KillTimer(native, id) != 0;
}

int GetSystemMetrics(int index) {
  return ::GetSystemMetrics(index);
}

HWND GetActiveWindow() {
  return RecordOf(::GetActiveWindow());
}

void SetScreenCursor(int frameworkCursor) {
  const wchar_t* cursor = IDC_ARROW;
  if (frameworkCursor == -11) cursor = IDC_WAIT;         // crHourGlass
  if (frameworkCursor == -19) cursor = IDC_APPSTARTING;  // crAppStart
  SetCursor(LoadCursorW(nullptr, cursor));
}

int MessageBoxW(HWND owner, std::u16string_view text, std::u16string_view caption,
                std::uint32_t flags) {
  return ::MessageBoxW(NativeOf(owner), win32::Wide(text).c_str(), win32::Wide(caption).c_str(),
                       flags);
}

namespace {

// Writes the bytes to standard error in one call; false when the process has none.
bool WriteToErrorOutput(const char* bytes, std::size_t size) noexcept {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(error, bytes, static_cast<DWORD>(size), &written, nullptr);
  return true;
}

}  // namespace

// A GUI program usually has no standard error; then the debugger output gets the line.
// The line ends in LF alone, as the POSIX build's does, so a starter reads the same bytes.
void WriteErrorLine(std::u16string_view text) {
  const std::string line = Utf16ToUtf8(text) + "\n";
  if (!WriteToErrorOutput(line.data(), line.size())) {
    OutputDebugStringW(win32::Wide(text).c_str());
  }
}

void WriteErrorLineUtf8(std::string_view text) noexcept {
  char line[1024];
  const std::size_t length = std::min(text.size(), sizeof line - 1);
  std::memcpy(line, text.data(), length);
  line[length] = '\n';
  if (!WriteToErrorOutput(line, length + 1)) {
    line[length] = '\0';
    OutputDebugStringA(line);
  }
}

}  // namespace plat

namespace plat {
namespace {

bool comInitialized = false;  // only a successful OleInitialize is balanced

}  // namespace

void InitializeComForThread() {
  comInitialized = SUCCEEDED(OleInitialize(nullptr));
}

void FinalizeComForThread() {
  if (comInitialized) OleUninitialize();
  comInitialized = false;
}

}  // namespace plat
