#include "app/crash_report_text.h"

#include "platform/fixed_text.h"

namespace {

constexpr std::string_view kProgramName = "raviriz32";

std::string_view FileNameOf(const char* path) {
  const std::string_view text(path);
  const auto delimiter = text.find_last_of("/\\");
  return delimiter == std::string_view::npos ? text : text.substr(delimiter + 1);
}

const plat::ModuleSpan* ModuleOf(std::span<const plat::ModuleSpan> modules,
                                 std::uintptr_t address) {
  for (const plat::ModuleSpan& module : modules) {
    if (address >= module.base && address < module.end) return &module;
  }
  return nullptr;
}

// "module+0xoffset", or the bare address outside every module.
void AppendLocation(plat::FixedText& text, std::span<const plat::ModuleSpan> modules,
                    std::uintptr_t address) {
  if (const plat::ModuleSpan* module = ModuleOf(modules, address)) {
    text << FileNameOf(module->path) << "+";
    text.Hex(address - module->base);
  } else {
    text.Hex(address);
  }
}

}  // namespace

std::string_view ComposeCrashReport(const CrashEvent& event, const ProcessFacts& process,
                                    std::span<char> buffer) {
  plat::FixedText text(buffer.data(), buffer.size());
  const plat::UtcDateTime& time = process.time;
  text << kProgramName << " crash report\n";
  text << "Version: " << process.version << "\n";
  text << "Build: " << process.buildTarget << "\n";
  text << "Time: ";
  text.Decimal(static_cast<unsigned>(time.year), 4) << "-";
  text.Decimal(static_cast<unsigned>(time.month), 2) << "-";
  text.Decimal(static_cast<unsigned>(time.day), 2) << " ";
  text.Decimal(static_cast<unsigned>(time.hour), 2) << ":";
  text.Decimal(static_cast<unsigned>(time.minute), 2) << ":";
  text.Decimal(static_cast<unsigned>(time.second), 2) << " UTC\n";
  text << "Process: ";
  text.Decimal(process.processId) << "\n";
  text << "Command: ";
  if (event.command.empty()) text << "none";
  // Switch names are ASCII; anything else would not be a switch of ours.
  for (char16_t ch : event.command) {
    const char ascii = ch < 0x80 ? static_cast<char>(ch) : '?';
    text << std::string_view(&ascii, 1);
  }
  text << "\n";
  text << "Event: " << event.kind << "\n";
  if (!event.detail.empty()) text << "Detail: " << event.detail << "\n";
  text << "Address: ";
  if (event.address != 0) {
    AppendLocation(text, process.modules, event.address);
  } else {
    text << "none";
  }
  text << "\n";
  text << "Stack:\n";
  if (event.stack) {
    for (std::size_t i = 0; i < event.stack->count; ++i) {
      text << "  ";
      AppendLocation(text, process.modules, event.stack->frames[i]);
      text << "\n";
    }
  }
  text << "Modules:\n";
  for (const plat::ModuleSpan& module : process.modules) {
    text << "  ";
    text.Hex(module.base) << " ";
    text.Hex(module.end) << " " << module.path << "\n";
  }
  return text.View();
}

std::string_view CrashReportFileName(const plat::UtcDateTime& time, std::uint32_t processId,
                                     std::span<char> buffer) {
  plat::FixedText text(buffer.data(), buffer.size());
  text << kProgramName << "-";
  text.Decimal(static_cast<unsigned>(time.year), 4);
  text.Decimal(static_cast<unsigned>(time.month), 2);
  text.Decimal(static_cast<unsigned>(time.day), 2) << "-";
  text.Decimal(static_cast<unsigned>(time.hour), 2);
  text.Decimal(static_cast<unsigned>(time.minute), 2);
  text.Decimal(static_cast<unsigned>(time.second), 2) << "-";
  text.Decimal(processId) << ".txt";
  return text.View();
}
