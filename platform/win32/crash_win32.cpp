// Crash reporting on Windows: no error dialogs, an unhandled-exception filter (and for a
// stack overflow a first-chance handler) that hands the fault to a guard thread, which
// has a whole stack even after a stack overflow and watches for a freeze meanwhile (a
// fault before the guard thread runs is reported on the faulting thread itself),
// stacks unwound by the system's unwinder (x86_64) or along the frame-pointer chain
// (i686), and the modules from the process's module list.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/crash.h"
#include "platform/fixed_text.h"
#include "platform/win32/wide_win32.h"

#include <psapi.h>

namespace plat {
namespace {

// Stack kept back for the exception filter after a stack overflow.
constexpr ULONG kStackGuarantee = 64 * 1024;
constexpr SIZE_T kPageSize = 4096;
constexpr std::size_t kMaxListedModules = 512;
constexpr DWORD kFreezeCheckMs = 1000;
constexpr std::uint32_t kFreezeCheckMessage = 0x8000;  // WM_APP: private to the window

FaultHandler faultHandler = nullptr;
std::atomic<bool> handlersInstalled{false};
// The handles below live as long as the process: the guard thread outlives the
// program's static objects, so none of them is closed by a destructor at exit.
HANDLE mainThread = nullptr;  // may be suspended and read by the guard thread
std::uintptr_t mainStackBase = 0;
std::wstring reportFolder;  // no trailing delimiter

// The fault handed from the faulting thread to the guard thread.
struct PendingFault {
  EXCEPTION_RECORD record;
  CONTEXT context;
  std::uintptr_t stackBase;
};
PendingFault pending;
FaultFacts fault;
// The thread that claimed the final report; 0 while none has.
std::atomic<DWORD> reportingThread{0};
DWORD guardThreadId = 0;
std::atomic<bool> guardStarted{false};
HANDLE faultSeen = nullptr;  // set by the filter: `pending` holds a fault

// The freeze watch, run by the guard thread: a message posted to a window of the main
// thread each second, and the sequence number the main thread last answered.
struct FreezeWatch {
  FreezeHandler handler = nullptr;
  ::HWND window = nullptr;  // the system's own: the guard thread takes no lock to post
  ULONGLONG timeoutMs = 0;
  std::uintptr_t posted = 0;
  ULONGLONG postedAt = 0;
  std::atomic<std::uintptr_t> answered{0};
  std::atomic<bool> running{false};
};
FreezeWatch freezeWatch;

// GCC 12 takes the segment-register read inside NtCurrentTeb for an access out of bounds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
std::uintptr_t CurrentStackBase() {
  return reinterpret_cast<std::uintptr_t>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackBase);
}
#pragma GCC diagnostic pop

// The frames of a thread stopped at `context`, innermost first.
void WalkStack(CONTEXT context, std::uintptr_t stackBase, StackTrace& trace) {
  trace.count = 0;
#if defined(_WIN64)
  while (trace.count < kMaxStackFrames && context.Rip != 0) {
    trace.frames[trace.count++] = context.Rip;
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function != nullptr) {
      void* handlerData = nullptr;
      DWORD64 establisherFrame = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                       &establisherFrame, nullptr);
    } else {
      // A leaf function keeps its return address on top of the stack.
      if (context.Rsp == 0 || context.Rsp + sizeof(DWORD64) > stackBase) break;
      context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
      context.Rsp += sizeof(DWORD64);
    }
  }
#else
  // Each frame begins with the caller's frame pointer and the return address; a chain
  // that leaves the stack or runs backwards ends the walk.
  trace.frames[trace.count++] = context.Eip;
  std::uintptr_t frame = context.Ebp;
  std::uintptr_t lowest = context.Esp;
  while (trace.count < kMaxStackFrames && frame >= lowest && frame % sizeof(void*) == 0 &&
         frame + 2 * sizeof(void*) <= stackBase) {
    const auto* words = reinterpret_cast<const std::uintptr_t*>(frame);
    if (words[1] == 0) break;
    trace.frames[trace.count++] = words[1];
    lowest = frame + 2 * sizeof(void*);
    frame = words[0];
  }
#endif
}

// The exception's kind and the system's code, and for a memory fault what was accessed.
void Describe(const EXCEPTION_RECORD& record, FaultFacts& facts) {
  switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
      facts.kind = "access violation";
      break;
    case EXCEPTION_IN_PAGE_ERROR:
      facts.kind = "in-page error";
      break;
    case EXCEPTION_STACK_OVERFLOW:
      facts.kind = "stack overflow";
      break;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      facts.kind = "illegal instruction";
      break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      facts.kind = "arithmetic fault";
      break;
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      facts.kind = "bus error";
      break;
    default:
      facts.kind = "exception";
      break;
  }
  FixedText detail(facts.detail, sizeof facts.detail);
  detail << "exception ";
  detail.Hex(record.ExceptionCode);
  const bool memoryFault = record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
                           record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR;
  if (memoryFault && record.NumberParameters >= 2) {
    const ULONG_PTR access = record.ExceptionInformation[0];
    detail << (access == 1   ? ", writing"
               : access == 8 ? ", executing"
                             : ", reading")
           << " address ";
    detail.Hex(record.ExceptionInformation[1]);
  }
  facts.address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
}

// Claims the final report for the calling thread; the thread that holds it otherwise.
DWORD TryClaimFinalReport() {
  DWORD claimant = 0;
  reportingThread.compare_exchange_strong(claimant, GetCurrentThreadId());
  return claimant;
}

// Waits for the claimant's report, which ends the process; ends it when none comes.
[[noreturn]] void AwaitFinalReport() {
  ::Sleep(kFinalReportWaitMs);
  EndProcessAfterReport();
}

// Reports a failure of the calling thread that left its stack usable, and ends.
[[noreturn]] void ReportHere(const char* kind, const char* detail) {
  ClaimFinalReport();
  fault.kind = kind;
  FixedText(fault.detail, sizeof fault.detail) << detail;
  CaptureCurrentStack(fault.stack);
  fault.address = fault.stack.count > 0 ? fault.stack.frames[0] : 0;
  if (faultHandler) faultHandler(fault);
  EndProcessAfterReport();
}

// The main thread's stack, read while it is suspended; false when it cannot be read.
bool CaptureMainThreadStack(StackTrace& trace) {
  if (SuspendThread(mainThread) == static_cast<DWORD>(-1)) return false;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_FULL;
  const bool read = GetThreadContext(mainThread, &context) != 0;
  if (read) WalkStack(context, mainStackBase, trace);
  // Running again before the report: it may need a lock the main thread holds.
  ResumeThread(mainThread);
  return read && trace.count > 0;
}

// Once a second on the guard thread: a message answered since the last check is followed
// by the next one; one left unanswered for the timeout is a freeze.
void CheckForFreeze() {
  if (!freezeWatch.running) return;
  const ULONGLONG now = GetTickCount64();
  if (freezeWatch.answered >= freezeWatch.posted) {
    freezeWatch.postedAt = now;
    ::PostMessageW(freezeWatch.window, kFreezeCheckMessage, ++freezeWatch.posted, 0);
    return;
  }
  // A fault claimed meanwhile is reported instead, by this thread once it is handed over.
  if (now - freezeWatch.postedAt < freezeWatch.timeoutMs || TryClaimFinalReport() != 0) return;
  static StackTrace stack;
  freezeWatch.handler(CaptureMainThreadStack(stack) ? &stack : nullptr);
  EndProcessAfterReport();
}

// The main thread's answer: the sequence number of the check it handled.
::LRESULT CALLBACK AnswerFreezeCheck(::HWND window, UINT message, ::WPARAM wParam,
                                     ::LPARAM lParam) {
  if (message != kFreezeCheckMessage) return DefWindowProcW(window, message, wParam, lParam);
  freezeWatch.answered = static_cast<std::uintptr_t>(wParam);
  return 0;
}

// Reports the fault in `pending` and ends the process.
[[noreturn]] void ReportPendingFault() {
  Describe(pending.record, fault);
  WalkStack(pending.context, pending.stackBase, fault.stack);
  if (faultHandler) faultHandler(fault);
  EndProcessAfterReport();
}

DWORD WINAPI GuardThread(void*) {
  DWORD waited;
  while ((waited = WaitForSingleObject(faultSeen, kFreezeCheckMs)) == WAIT_TIMEOUT) {
    CheckForFreeze();
  }
  if (waited != WAIT_OBJECT_0) return 0;
  ReportPendingFault();
}

// Runs on the faulting thread, perhaps with almost no stack left: it only copies the
// fault for the guard thread and waits. Before the guard thread runs, the report is
// made here, on what stack the thread has kept back.
[[noreturn]] void HandOverToGuard(const EXCEPTION_POINTERS& exception, DWORD code) {
  // A fault of the guard thread's own, in a report it makes, ends the process at once.
  if (guardStarted && GetCurrentThreadId() == guardThreadId) EndProcessAfterReport();
  ClaimFinalReport();
  pending.record = *exception.ExceptionRecord;
  pending.record.ExceptionCode = code;
  pending.context = *exception.ContextRecord;
  pending.stackBase = CurrentStackBase();
  if (!guardStarted) ReportPendingFault();
  SetEvent(faultSeen);
  AwaitFinalReport();
}

// The page of the calling thread's stack right above the part kept back for handlers.
std::uintptr_t OverflowMark() {
  const int onStack = 0;
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(&onStack, &region, sizeof region) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(region.AllocationBase) + kStackGuarantee;
}

// Stack kept back on the calling thread for the exception handlers after an overflow;
// without it the system ends a thread whose stack ran out before a handler can run.
// Where the whole stack is committed up front (Wine), the guarantee is not kept, so a
// guard page marks where the kept-back part begins: touching it is the overflow. Not in
// the 32-bit build: 32-bit Wine under qemu's user mode cannot tell a guard page's fault
// from others and would fault again inside its own handler (docs/crashes.md).
void KeepStackForHandlers() {
  ULONG guarantee = kStackGuarantee;
  SetThreadStackGuarantee(&guarantee);
#if defined(_WIN64)
  DWORD previous = 0;
  if (const std::uintptr_t mark = OverflowMark()) {
    VirtualProtect(reinterpret_cast<void*>(mark), kPageSize, PAGE_READWRITE | PAGE_GUARD,
                   &previous);
  }
#endif
}

bool IsOverflowMark(std::uintptr_t address) {
  const std::uintptr_t mark = OverflowMark();
  return mark != 0 && address >= mark && address < mark + kPageSize;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  HandOverToGuard(*exception, exception->ExceptionRecord->ExceptionCode);
}

// A stack overflow is taken before the system looks for a handler along the exhausted
// stack, which needs more stack than the overflow leaves (Wine's does).
LONG WINAPI OnFirstChanceException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  const bool overflowMark = record.ExceptionCode == STATUS_GUARD_PAGE_VIOLATION &&
                            record.NumberParameters >= 2 &&
                            IsOverflowMark(record.ExceptionInformation[1]);
  if (record.ExceptionCode == EXCEPTION_STACK_OVERFLOW || overflowMark) {
    HandOverToGuard(*exception, EXCEPTION_STACK_OVERFLOW);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void __cdecl OnPureCall() {
  ReportHere("pure virtual call", "a pure virtual function was called");
}

void __cdecl OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int,
                                uintptr_t) {
  ReportHere("invalid parameter", "a C runtime function was given an invalid parameter");
}

void __cdecl OnAbort(int) {
  ReportHere("abort", "the C runtime's abort was called");
}

}  // namespace

void ClaimFinalReport() noexcept {
  const DWORD claimant = TryClaimFinalReport();
  if (claimant == 0) return;
  if (claimant == GetCurrentThreadId()) EndProcessAfterReport();
  AwaitFinalReport();
}

void InstallFaultHandlers(FaultHandler handler) {
  faultHandler = handler;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                  THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, 0);
  mainStackBase = CurrentStackBase();
  KeepStackForHandlers();
  handlersInstalled = true;

  faultSeen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetUnhandledExceptionFilter(&OnUnhandledException);
  AddVectoredExceptionHandler(1, &OnFirstChanceException);
  _set_purecall_handler(&OnPureCall);
  _set_invalid_parameter_handler(&OnInvalidParameter);
  std::signal(SIGABRT, &OnAbort);
}

void StartGuardThread() {
  if (guardStarted || faultSeen == nullptr) return;
  // Runs to the process's end; its handle is not needed. Without it, faults go on being
  // reported where they happen.
  const win32::UniqueHandle guardThread(
      CreateThread(nullptr, 0, &GuardThread, nullptr, 0, &guardThreadId));
  guardStarted = guardThread.Valid();
}

void WatchForFreeze(std::uint32_t timeoutSeconds, FreezeHandler handler) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &AnswerFreezeCheck;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TRavirizFreezeCheck";
  RegisterClassW(&windowClass);
  // HWND_MESSAGE, spelt out: inside this namespace HWND names the layer's handle type.
  const auto messageOnly = reinterpret_cast<::HWND>(static_cast<INT_PTR>(-3));
  freezeWatch.window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                       messageOnly, nullptr, windowClass.hInstance, nullptr);
  // Without a window nothing can answer, and every run would count as frozen.
  if (freezeWatch.window == nullptr) return;
  freezeWatch.handler = handler;
  freezeWatch.timeoutMs = ULONGLONG{timeoutSeconds} * 1000;
  freezeWatch.running = true;
}

void StopWatchingForFreeze() noexcept {
  freezeWatch.running = false;
}

void CaptureCurrentStack(StackTrace& trace) noexcept {
  void* frames[kMaxStackFrames];
  // This function's own frame is skipped.
  trace.count = RtlCaptureStackBackTrace(1, kMaxStackFrames, frames, nullptr);
  for (std::size_t i = 0; i < trace.count; ++i) {
    trace.frames[i] = reinterpret_cast<std::uintptr_t>(frames[i]);
  }
}

std::size_t ListLoadedModules(std::span<ModuleSpan> modules) noexcept {
  HMODULE handles[kMaxListedModules];
  DWORD needed = 0;
  if (!K32EnumProcessModules(GetCurrentProcess(), handles, sizeof handles, &needed)) return 0;
  const std::size_t listed = std::min<std::size_t>(needed / sizeof(HMODULE), kMaxListedModules);
  std::size_t count = 0;
  for (std::size_t i = 0; i < listed && count < modules.size(); ++i) {
    MODULEINFO information{};
    if (!K32GetModuleInformation(GetCurrentProcess(), handles[i], &information,
                                 sizeof information)) {
      continue;
    }
    ModuleSpan& module = modules[count++];
    module.base = reinterpret_cast<std::uintptr_t>(information.lpBaseOfDll);
    module.end = module.base + information.SizeOfImage;
    wchar_t path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameW(handles[i], path, MAX_PATH * 2);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), module.path,
                                          sizeof module.path - 1, nullptr, nullptr);
    module.path[bytes > 0 ? bytes : 0] = '\0';
  }
  // In address order, as the report lists them.
  for (std::size_t i = 1; i < count; ++i) {
    for (std::size_t j = i; j > 0 && modules[j].base < modules[j - 1].base; --j) {
      std::swap(modules[j], modules[j - 1]);
    }
  }
  return count;
}

void SetReportFolder(std::u16string_view folder) {
  if (!folder.empty()) {
    reportFolder = win32::Wide(folder);
  } else {
    wchar_t temporary[MAX_PATH + 1] = {};
    reportFolder.assign(temporary, GetTempPathW(MAX_PATH + 1, temporary));
  }
  while (reportFolder.size() > 1 && (reportFolder.back() == L'\\' || reportFolder.back() == L'/')) {
    reportFolder.pop_back();
  }
}

bool WriteReportFile(std::string_view fileName, std::string_view text) noexcept {
  wchar_t path[2048];
  if (reportFolder.empty() || reportFolder.size() + 1 + fileName.size() >= std::size(path)) {
    return false;
  }
  std::size_t at = reportFolder.size();
  std::memcpy(path, reportFolder.data(), at * sizeof(wchar_t));
  path[at++] = L'\\';
  for (char ch : fileName) path[at++] = static_cast<unsigned char>(ch);
  path[at] = L'\0';
  // A new file only: never an existing one, whatever it is.
  const win32::UniqueHandle file(
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

UtcDateTime CurrentUtcDateTime() noexcept {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return UtcDateTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::uint32_t CurrentProcessId() noexcept {
  return GetCurrentProcessId();
}

void EndProcessAfterReport() noexcept {
  TerminateProcess(GetCurrentProcess(), 0);
  ExitProcess(0);  // not reached: TerminateProcess does not return for its own process
}

}  // namespace plat

// Every thread that starts once the handlers are installed, the program's and its
// libraries', keeps stack back for them before it runs anything else: the system calls
// the program's TLS callback on each new thread before its start routine.
namespace {
void NTAPI OnThreadStart(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH && plat::handlersInstalled) plat::KeepStackForHandlers();
}
}  // namespace
extern "C" __attribute__((section(".CRT$XLR"), used))
const PIMAGE_TLS_CALLBACK raviriz_thread_start_callback = &OnThreadStart;
