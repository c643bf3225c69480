// The text of a crash report, put together without the heap (it is written after faults).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/crash.h"

// What happened, as the report and the line on standard error name it.
struct CrashEvent {
  std::string_view kind;       // "access violation", "freeze after 60 s", "exception", ...
  std::string_view detail;     // the system's code or the exception's class and message
  std::uintptr_t address = 0;  // the faulting instruction; 0 when there is none
  const plat::StackTrace* stack = nullptr;
  std::u16string_view command;  // the command switch that was running; empty for none
};

// The facts of the process the report names besides the event.
struct ProcessFacts {
  std::string_view version;
  std::string_view buildTarget;
  plat::UtcDateTime time;
  std::uint32_t processId = 0;
  std::span<const plat::ModuleSpan> modules;
};

// The report, UTF-8, one fact per line; addresses as module + offset where a module
// holds them. Holds no memory contents and nothing of the command line but the switch.
std::string_view ComposeCrashReport(const CrashEvent& event, const ProcessFacts& process,
                                    std::span<char> buffer);

// "raviriz32-YYYYMMDD-HHMMSS-<pid>.txt", the time in UTC.
std::string_view CrashReportFileName(const plat::UtcDateTime& time, std::uint32_t processId,
                                     std::span<char> buffer);
