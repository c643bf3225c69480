#include "app/crash_report.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "app/crash_report_settings.h"
#include "app/crash_report_text.h"
#include "platform/cold_storage.h"
#include "platform/crash.h"
#include "platform/fixed_text.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace {

constexpr char kLinePrefix[] = "raviriz32: ";
constexpr std::size_t kMaxModules = 256;
constexpr std::size_t kReportSize = 64 * 1024;

std::atomic<const char16_t*> runningCommand{nullptr};
bool reportsEnabled = false;
std::uint32_t freezeTimeoutSeconds = 0;

// Everything one report is put together in.
struct ReportStorage {
  plat::ModuleSpan modules[kMaxModules];
  char text[kReportSize];
  char fileName[64];
  char line[512];
};
// The report that ends the process is made here: after a fault the heap may be broken.
RAVIRIZ_COLD_STORAGE constinit ReportStorage finalStorage{};

std::u16string_view RunningCommand() {
  const char16_t* command = runningCommand.load();
  return command ? std::u16string_view(command) : std::u16string_view();
}

void WriteReport(const CrashEvent& event, ReportStorage& storage) noexcept {
  if (!reportsEnabled) return;
  ProcessFacts process;
  process.version = RAVIRIZ_VERSION;
  process.buildTarget = plat::BuildTargetName();
  process.time = plat::CurrentUtcDateTime();
  process.processId = plat::CurrentProcessId();
  process.modules = std::span(storage.modules, plat::ListLoadedModules(storage.modules));
  plat::WriteReportFile(CrashReportFileName(process.time, process.processId, storage.fileName),
                        ComposeCrashReport(event, process, storage.text));
}

void WriteLine(std::string_view message, ReportStorage& storage) noexcept {
  plat::FixedText line(storage.line, sizeof storage.line);
  line << kLinePrefix << message;
  plat::WriteErrorLineUtf8(line.View());
}

void OnFault(const plat::FaultFacts& fault) {
  WriteLine(fault.kind, finalStorage);
  WriteReport(CrashEvent{fault.kind, fault.detail, fault.address, &fault.stack, RunningCommand()},
              finalStorage);
}

void OnFreeze(const plat::StackTrace* mainStack) {
  static char kind[64];
  plat::FixedText kindText(kind, sizeof kind);
  kindText << "freeze after ";
  kindText.Decimal(freezeTimeoutSeconds) << " s";
  WriteLine(kindText.View(), finalStorage);
  static const plat::StackTrace unread;
  WriteReport(
      CrashEvent{kindText.View(),
                 mainStack ? "the main thread left its messages unanswered; its stack follows"
                           : "the main thread left its messages unanswered; its stack could "
                             "not be read",
                 mainStack ? mainStack->frames[0] : 0, mainStack ? mainStack : &unread,
                 RunningCommand()},
      finalStorage);
}

std::string Demangled(const char* name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

struct ExceptionText {
  std::string className;
  std::u16string message;  // one line
};

ExceptionText Describe(std::exception_ptr error) {
  ExceptionText described;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    described = {Demangled(typeid(e).name()), plat::Utf8ToUtf16(e.what())};
  } catch (...) {
    described = {"unknown", u"unknown error"};
  }
  for (char16_t& ch : described.message) {
    if (ch < u' ' || ch == u'\x7F') ch = u' ';
  }
  return described;
}

void ReportException(std::string_view kind, const ExceptionText& exception,
                     ReportStorage& storage) {
  plat::WriteErrorLine(plat::Utf8ToUtf16(kLinePrefix) + exception.message);
  const std::string detail = exception.className + ": " + plat::Utf16ToUtf8(exception.message);
  plat::StackTrace stack;
  plat::CaptureCurrentStack(stack);
  WriteReport(CrashEvent{kind, detail, 0, &stack, RunningCommand()}, storage);
}

[[noreturn]] void OnTerminate() {
  plat::ClaimFinalReport();
  if (const std::exception_ptr error = std::current_exception()) {
    ReportException("unhandled exception", Describe(error), finalStorage);
  } else {
    WriteLine("unexpected error", finalStorage);
    plat::StackTrace stack;
    plat::CaptureCurrentStack(stack);
    WriteReport(CrashEvent{"terminate without an exception",
                           "a pure virtual call, or a thread or rethrow left without an exception",
                           0, &stack, RunningCommand()},
                finalStorage);
  }
  // The host judges by the result file; the exit code stays 0.
  plat::EndProcessAfterReport();
}

}  // namespace

void InitializeCrashReport() {
  const CrashReportSettings settings =
      ParseCrashReportSettings(plat::EmbeddedResource(RAVIRIZ_CRASH_REPORT_RESOURCE));
  reportsEnabled = settings.enabled;
  freezeTimeoutSeconds = settings.freezeTimeoutSeconds;
  plat::SetReportFolder(settings.reportFolder);
  std::set_terminate(&OnTerminate);
  plat::InstallFaultHandlers(&OnFault);
  if (settings.enabled) plat::WatchForFreeze(settings.freezeTimeoutSeconds, &OnFreeze);
}

// The handlers stay to the process's end, which removes them anyway; only the freeze
// watch stops, since no message loop runs from here on.
void FinalizeCrashReport() {
  plat::StopWatchingForFreeze();
}

void NoteRunningCommand(const char16_t* commandSwitch) {
  runningCommand = commandSwitch;
}

void ReportUnexpectedError(std::exception_ptr error) {
  ReportException("exception", Describe(error), *std::make_unique<ReportStorage>());
}
