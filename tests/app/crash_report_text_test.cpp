/*
 * Builds crash events and process facts by hand and compares the composed report with exact text.
 * The version, time, process id and module list are fixed in one helper, so a test varies just the
 * event and the buffer size. No crash takes place and no report file is written.
 */
#include "app/crash_report_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

plat::ModuleSpan Module(std::uintptr_t base, std::uintptr_t end, const char* path) {
  plat::ModuleSpan module;
  module.base = base;
  module.end = end;
  // Copies at most one character less than the array holds; a shorter path is padded with zeros up
  // to there.
  std::strncpy(module.path, path, sizeof module.path - 1);
  return module;
}

// Two ranges far apart, with a Windows and a POSIX path, so that the short module name has to be
// found after either kind of separator.
const plat::ModuleSpan kModules[] = {
    Module(0x400000, 0x480000, "C:\\Program Files\\Host\\raviriz32.exe"),
    Module(0x7f0000001000, 0x7f0000009000, "/opt/host/librasapi32.so"),
};

std::string Compose(const CrashEvent& event, std::size_t bufferSize = 8192) {
  ProcessFacts process;
  process.version = "1.2.3";
  process.buildTarget = "i686";
  process.time = plat::UtcDateTime{2026, 3, 4, 5, 6, 7};
  process.processId = 4242;
  process.modules = kModules;
  std::string buffer(bufferSize, '\0');
  // The text is copied into a string of its own before the local buffer it was composed in is
  // destroyed.
  return std::string(ComposeCrashReport(event, process, buffer));
}

TEST(CrashReportTextTest, NamesEveryAddressByModuleAndOffset) {
  plat::StackTrace stack;
  // The first two frames lie inside modules: 0x7f0000001234 - 0x7f0000001000 = 0x234 and 0x401000
  // - 0x400000 = 0x1000. The other two lie in none and stay plain addresses.
  const std::uintptr_t frames[] = {0x7f0000001234, 0x401000, 0x480000, 0x10};
  for (std::uintptr_t frame : frames) stack.frames[stack.count++] = frame;
  const std::string report =
      Compose(CrashEvent{"access violation", "SIGSEGV (11)", 0x7f0000001234, &stack, u"/GETLIST"});
  EXPECT_EQ(report,
            "raviriz32 crash report\n"
            "Version: 1.2.3\n"
            "Build: i686\n"
            "Time: 2026-03-04 05:06:07 UTC\n"
            "Process: 4242\n"
            "Command: /GETLIST\n"
            "Event: access violation\n"
            "Detail: SIGSEGV (11)\n"
            "Address: librasapi32.so+0x234\n"
            "Stack:\n"
            "  librasapi32.so+0x234\n"
            "  raviriz32.exe+0x1000\n"
            // The end of a module is outside it, and so is an address below every module.
            "  0x480000\n"
            "  0x10\n"
            "Modules:\n"
            "  0x400000 0x480000 C:\\Program Files\\Host\\raviriz32.exe\n"
            "  0x7f0000001000 0x7f0000009000 /opt/host/librasapi32.so\n");
}

TEST(CrashReportTextTest, SaysWhatIsMissing) {
  // An empty detail drops its line altogether, while an empty command and a zero address are
  // written as "none". A null stack leaves its heading with nothing below it.
  const std::string report = Compose(CrashEvent{"freeze after 60 s", "", 0, nullptr, u""});
  EXPECT_NE(
      report.find("\nCommand: none\nEvent: freeze after 60 s\nAddress: none\nStack:\nModules:\n"),
      std::string::npos)
      << report;
}

TEST(CrashReportTextTest, IsCutAtTheBufferAndStaysTerminated) {
  const std::string report =
      Compose(CrashEvent{"access violation", "", 0, nullptr, u"/GETLIST"}, 40);
  // A buffer of 40 leaves room for 39 characters and the terminator: 23 for the first line, 15 for
  // the second and the "B" of "Build".
  EXPECT_EQ(report, std::string("raviriz32 crash report\nVersion: 1.2.3\nB"));
}

TEST(CrashReportTextTest, FileNameHoldsTheProgramTheUtcTimeAndTheProcess) {
  char buffer[64];
  // Single digits are padded to two, so 7:05:09 becomes 070509 and names of one program sort by
  // time.
  EXPECT_EQ(CrashReportFileName(plat::UtcDateTime{2026, 12, 16, 7, 5, 9}, 31337, buffer),
            "raviriz32-20261216-070509-31337.txt");
}

}  // namespace
