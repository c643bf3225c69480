// Windows and the message loop without a display: window records and one in-process
// queue. The program has one GUI thread; other threads only post messages, so a single
// queue guarded by one mutex stands in for the per-thread queues of Windows.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/posix/loop_pulse_posix.h"
#include "platform/posix/testing.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace plat {

// Its address is the window's HWND, so the record must stay where it is for as long as the window
// lives.
struct WindowRecord {
  WindowFacts facts;
  WindowProcedure procedure;
};

namespace {

using Clock = std::chrono::steady_clock;

// One SetTimer entry, turned into a message only when TakeMessage finds it due; the queue holds
// none for it, so KillTimer has nothing to purge there.
struct Timer {
  std::chrono::milliseconds interval;
  Clock::time_point due;
  bool pending = false;  // a WM_TIMER of it was handed out and not yet re-armed
};

// The state shared by the functions below, guarded by mutex. posted must be notified after
// whatever could end WaitMessage's wait or bring it forward: a message, a quit code or a new
// timer.
struct UiState {
  std::mutex mutex;
  std::condition_variable posted;
  std::map<HWND, std::unique_ptr<WindowRecord>> records;  // the live windows
  std::deque<TMsg> queue;
  std::map<std::pair<HWND, std::uintptr_t>, Timer> timers;
  std::optional<int> quitCode;
  HWND active = nullptr;
  MessageBoxCall lastMessageBox;
  int cursor = 0;
  std::map<int, int> metrics{
      {SM_CXSCREEN, 1920},    {SM_CYSCREEN, 1080},        {SM_XVIRTUALSCREEN, 0},
      {SM_YVIRTUALSCREEN, 0}, {SM_CXVIRTUALSCREEN, 1920}, {SM_CYVIRTUALSCREEN, 1080},
  };
};

UiState& State() {
  static UiState state;  // lives until exit: posting threads may outlive everything else
  return state;
}

// Looks the handle up before anyone follows it, so a destroyed window gives nullptr instead of a
// dangling record. The caller must hold the lock, and keep it while using the result.
WindowRecord* Find(UiState& state, HWND window) {
  return state.records.contains(window) ? window : nullptr;
}

// Runs `use` on the state under its lock; returns what it returns.
template <class Use>
auto Locked(Use use) {
  // The mutex is not recursive: use must not call a function that locks it again, such as
  // PostMessageW or DestroyWindow. What it returns is handed on by value, copied under the lock.
  UiState& state = State();
  std::lock_guard lock(state.mutex);
  return use(state);
}

// Runs `use` on the record of a live window under the lock; `missing` when the window
// does not exist.
template <class Result, class Use>
Result WithWindow(HWND window, Result missing, Use use) {
  return Locked([&](UiState& state) {
    WindowRecord* record = Find(state, window);
    return record ? Result(use(*record)) : missing;
  });
}

// The next message under the lock: posted messages first, then WM_QUIT, then a due
// timer (as Windows orders them).
std::optional<TMsg> TakeMessage(UiState& state, bool remove) {
  if (!state.queue.empty()) {
    TMsg message = state.queue.front();
    if (remove) state.queue.pop_front();
    return message;
  }
  if (state.quitCode) {
    TMsg quit{nullptr, WM_QUIT, static_cast<WPARAM>(*state.quitCode), 0};
    if (remove) state.quitCode.reset();
    return quit;
  }
  const auto now = Clock::now();
  for (auto& [key, timer] : state.timers) {
    // A timer handed out earlier stays silent until RearmTimer or a new SetTimer clears pending.
    // Among several due timers the map's order decides, not the earliest due time.
    if (timer.pending || timer.due > now) continue;
    if (remove) timer.pending = true;
    return TMsg{key.first, WM_TIMER, key.second, 0};
  }
  return std::nullopt;
}

// Pending timers are skipped because no passing of time makes them ready; with no other timer
// left, the wait has no deadline.
std::optional<Clock::time_point> NextTimerDue(const UiState& state) {
  std::optional<Clock::time_point> next;
  for (const auto& [key, timer] : state.timers) {
    if (!timer.pending && (!next || timer.due < *next)) next = timer.due;
  }
  return next;
}

// The look is repeated after each wake, which covers spurious wakes, a timer killed meanwhile and
// one set with an earlier due time. The lock is held on entry and return, and released only while
// waiting.
void WaitForMessage(UiState& state, std::unique_lock<std::mutex>& lock) {
  while (!TakeMessage(state, false)) {
    if (auto due = NextTimerDue(state)) {
      state.posted.wait_until(lock, *due);
    } else {
      state.posted.wait(lock);
    }
  }
}

// A handed-out timer message is re-armed when it is dispatched, so a slow handler
// never makes timer messages pile up.
void RearmTimer(UiState& state, const TMsg& message) {
  // The interval counts from the dispatch, not from the old due time: a 100 ms timer due at 100
  // and dispatched at 135 is next due at 235. A timer killed since it was taken is not found and
  // stays gone.
  auto it = state.timers.find({message.hwnd, message.wParam});
  if (it == state.timers.end()) return;
  it->second.pending = false;
  it->second.due = Clock::now() + it->second.interval;
}

}  // namespace

HWND CreateWindowFromParams(const TCreateParams& params, WindowProcedure procedure) {
  auto record = std::make_unique<WindowRecord>();
  record->facts.params = params;
  record->facts.visible = (params.Style & WS_VISIBLE) != 0;
  record->procedure = std::move(procedure);
  UiState& state = State();
  std::lock_guard lock(state.mutex);
  // Taken before the move empties record; the map then owns the object at the same address.
  HWND handle = record.get();
  state.records.emplace(handle, std::move(record));
  return handle;
}

HWND CreateMessageWindow(WindowProcedure procedure) {
  return CreateWindowFromParams(TCreateParams{}, std::move(procedure));
}

// Copies the procedure under the lock, sends WM_DESTROY without it, then removes the window under
// the lock again. During WM_DESTROY the window still exists, and its procedure may call back into
// these functions.
bool DestroyWindow(HWND window) {
  UiState& state = State();
  WindowProcedure procedure;
  {
    std::lock_guard lock(state.mutex);
    if (!Find(state, window)) return false;
    procedure = window->procedure;
  }
  if (procedure) procedure(window, WM_DESTROY, 0, 0);
  std::lock_guard lock(state.mutex);
  // Done after the procedure has run, so that messages it posted to its own window and timers it
  // set go too.
  std::erase_if(state.queue, [window](const TMsg& m) { return m.hwnd == window; });
  std::erase_if(state.timers, [window](const auto& entry) { return entry.first.first == window; });
  if (state.active == window) state.active = nullptr;
  state.records.erase(window);
  return true;
}

bool IsWindow(HWND window) {
  return Locked([&](UiState& state) { return Find(state, window) != nullptr; });
}

LRESULT DefWindowProcW(HWND window, std::uint32_t message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

bool ShowWindow(HWND window, int command) {
  UiState& state = State();
  std::lock_guard lock(state.mutex);
  WindowRecord* record = Find(state, window);
  if (!record) return false;
  const bool wasVisible = record->facts.visible;
  record->facts.visible = command != SW_HIDE;
  // Other commands, except SW_HIDE, show the window without making it active.
  if (command == SW_SHOWNORMAL || command == SW_SHOW) {
    record->facts.activated = true;
    state.active = window;
  } else if (command == SW_HIDE && state.active == window) {
    state.active = nullptr;
  }
  if (!wasVisible && record->facts.visible) {
    state.queue.push_back(TMsg{window, WM_PAINT, 0, 0});
    state.posted.notify_one();
  }
  return wasVisible;
}

bool IsWindowVisible(HWND window) {
  return WithWindow(window, false, [](WindowRecord& record) { return record.facts.visible; });
}

bool MoveWindow(HWND window, int x, int y, int width, int height) {
  return WithWindow(window, false, [&](WindowRecord& record) {
    TCreateParams& params = record.facts.params;
    params.X = x;
    params.Y = y;
    params.Width = width;
    params.Height = height;
    return true;
  });
}

bool SetWindowTextW(HWND window, std::u16string_view text) {
  return WithWindow(window, false, [&](WindowRecord& record) {
    record.facts.params.Caption = text;
    return true;
  });
}

// Grows a client size to the outer size. WS_CAPTION consists of two bits, one of them WS_BORDER,
// so the caption's height needs both: 640 x 480 with WS_THICKFRAME and WS_CAPTION becomes 656 x
// 519, while 100 x 50 with WS_BORDER alone becomes 102 x 52.
void AdjustWindowSize(int& width, int& height, std::uint32_t style, std::uint32_t) {
  constexpr int kSizingFrame = 8;
  constexpr int kThinBorder = 1;
  constexpr int kCaption = 23;
  int frame = 0;
  if (style & WS_THICKFRAME) {
    frame = kSizingFrame;
  } else if (style & (WS_BORDER | WS_CAPTION)) {
    frame = kThinBorder;
  }
  width += 2 * frame;
  height += 2 * frame + ((style & WS_CAPTION) == WS_CAPTION ? kCaption : 0);
}

MessageBoxCall LastMessageBox() {
  return Locked([](UiState& state) { return state.lastMessageBox; });
}

WindowFacts QueryWindow(HWND window) {
  return WithWindow(window, WindowFacts{}, [](WindowRecord& record) { return record.facts; });
}

bool PostMessageW(HWND window, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
  UiState& state = State();
  std::lock_guard lock(state.mutex);
  // A null window is allowed: the message wakes the loop, and DispatchMessageW drops it.
  if (window && !Find(state, window)) return false;
  state.queue.push_back(TMsg{window, message, wParam, lParam});
  state.posted.notify_one();
  return true;
}

void WakeMessageLoop() {
  PostMessageW(nullptr, WM_NULL, 0, 0);
}

void PostQuitMessage(int exitCode) {
  Locked([&](UiState& state) {
    // Kept apart from the queue so that WM_QUIT comes after the posted messages; a second call
    // before it is taken replaces the code.
    state.quitCode = exitCode;
    state.posted.notify_one();
  });
}

bool PeekMessageW(TMsg& message) {
  posix::PulseLook();
  const std::optional<TMsg> next = Locked([](UiState& state) { return TakeMessage(state, true); });
  if (next) message = *next;
  return next.has_value();
}

void WaitMessage() {
  UiState& state = State();
  std::unique_lock lock(state.mutex);
  posix::PulseWaitBegins();
  WaitForMessage(state, lock);
  posix::PulseWaitEnds();
  lock.unlock();
  posix::PushBackFreezeTimer();
}

LRESULT DispatchMessageW(const TMsg& message) {
  UiState& state = State();
  WindowProcedure procedure;
  {
    std::lock_guard lock(state.mutex);
    if (!Find(state, message.hwnd)) return 0;
    if (message.message == WM_TIMER) RearmTimer(state, message);
    // A copy, called after the unlock: the procedure may post messages or destroy its own window,
    // which erases the record holding the original.
    procedure = message.hwnd->procedure;
  }
  if (!procedure)
    return DefWindowProcW(message.hwnd, message.message, message.wParam, message.lParam);
  return procedure(message.hwnd, message.message, message.wParam, message.lParam);
}

bool SetTimer(HWND window, std::uintptr_t id, std::uint32_t milliseconds) {
  UiState& state = State();
  std::lock_guard lock(state.mutex);
  if (!Find(state, window)) return false;
  const std::chrono::milliseconds interval{std::max<std::uint32_t>(milliseconds, 1)};
  // An existing timer with this id is replaced, and its pending mark with it.
  state.timers[{window, id}] = Timer{interval, Clock::now() + interval};
  state.posted.notify_one();
  return true;
}

bool KillTimer(HWND window, std::uintptr_t id) {
  return Locked([&](UiState& state) { return state.timers.erase({window, id}) > 0; });
}

int GetSystemMetrics(int index) {
  return Locked([&](UiState& state) {
    auto it = state.metrics.find(index);
    return it == state.metrics.end() ? 0 : it->second;
  });
}

void SetSystemMetricForTesting(int index, int value) {
  Locked([&](UiState& state) { state.metrics[index] = value; });
}

HWND GetActiveWindow() {
  return Locked([](UiState& state) { return state.active; });
}

void SetScreenCursor(int frameworkCursor) {
  Locked([&](UiState& state) { state.cursor = frameworkCursor; });
}

int ShownScreenCursor() {
  return Locked([](UiState& state) { return state.cursor; });
}

// No COM on POSIX.
void InitializeComForThread() {}
void FinalizeComForThread() {}

// Shows nothing and does not wait: it records the call for LastMessageBox, writes "caption: text"
// to standard error and answers IDOK whatever buttons flags asks for.
int MessageBoxW(HWND owner, std::u16string_view text, std::u16string_view caption,
                std::uint32_t flags) {
  Locked([&](UiState& state) {
    state.lastMessageBox =
        MessageBoxCall{owner, std::u16string(text), std::u16string(caption), flags};
  });
  std::u16string line(caption);
  line += u": ";
  line += text;
  WriteErrorLine(line);
  return IDOK;
}

void WriteErrorLine(std::u16string_view text) {
  WriteErrorLineUtf8(Utf16ToUtf8(text));
}

// The const_cast is needed because iovec has no const form; writev only reads the bytes.
void WriteErrorLineUtf8(std::string_view text) noexcept {
  // One write call, so the line never interleaves with another writer's output.
  iovec parts[] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>("\n"), 1}};
  [[maybe_unused]] auto written = ::writev(STDERR_FILENO, parts, 2);
}

}  // namespace plat
