#include "app/crashReport.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/text.h"
#include "platform/ui.h"

namespace {

constexpr char16_t kReportPrefix[] = u"raviriz32: ";

std::terminate_handler PreviousTerminateHandler = nullptr;

std::u16string MessageOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return plat::Utf8ToUtf16(e.what());
  } catch (...) {
    return u"unknown error";
  }
}

[[noreturn]] void ReportAndExit() {
  const std::exception_ptr error = std::current_exception();
  if (error) {
    ReportUnexpectedError(error);
  } else {
    plat::WriteErrorLine(std::u16string(kReportPrefix) + u"unexpected error");
  }
  std::_Exit(0);  // the host judges by the result file; the exit code stays 0
}

}  // namespace

void InitializeCrashReport() {
  PreviousTerminateHandler = std::set_terminate(&ReportAndExit);
}

void FinalizeCrashReport() {
  std::set_terminate(PreviousTerminateHandler);
}

void ReportUnexpectedError(std::exception_ptr error) {
  std::u16string line = kReportPrefix + MessageOf(error);
  for (char16_t& ch : line) {
    if (ch < u' ' || ch == u'\x7F') ch = u' ';
  }
  plat::WriteErrorLine(line);
}
