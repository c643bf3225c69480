// write_faults <work folder>
// The Windows build's file writing when a write fails part-way, on the real file API:
// every fault of the test seam, with and without an old file at the path, leaves no
// file behind (the file is deleted through the handle that wrote it), and an attempt
// after it writes the whole file. Prints one line per case; exit code 1 on failure.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/mytool.h"
#include "platform/files.h"
#include "platform/win32/testing.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

int failed = 0;

void Check(bool holds, const std::string& what) {
  std::printf("[%s] %s\n", holds ? " ok " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!holds) ++failed;
}

void CheckFaults(const fs::path& work) {
  struct Case {
    const char* label;
    plat::FileFault fault;
  };
  const Case cases[] = {{"a failed write", plat::FileFault::kWriteFails},
                        {"a short write", plat::FileFault::kWriteShort},
                        {"a failed close", plat::FileFault::kCloseFails}};
  const fs::path folder = work / L"faults";
  fs::create_directories(folder);
  const fs::path path = folder / L"r.ini";
  const std::u16string name(reinterpret_cast<const char16_t*>(path.c_str()));
  for (const Case& c : cases) {
    for (bool oldFile : {false, true}) {
      const std::string label = std::string(c.label) + (oldFile ? " over an old file" : "");
      if (oldFile) test_support::WriteFile(path, "IsConnected=1\r\n");
      plat::InjectFileFault(c.fault);
      Check(!WriteFileOnce(name, "IsConnected=0\r\n"), label + " fails the attempt");
      Check(fs::is_empty(folder), label + " leaves no file behind");
      Check(WriteFileOnce(name, "IsConnected=0\r\n") &&
                test_support::ReadFile(path) == "IsConnected=0\r\n",
            label + ": the next attempt writes the whole file");
      fs::remove(path);
    }
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: write_faults <work folder>\n", stderr);
    return 2;
  }
  InitializeMytool();
  CheckFaults(argv[1]);
  FinalizeMytool();
  return failed == 0 ? 0 : 1;
}
