// write_faults <work folder>
// The Windows build's file writing when a write fails part-way, on the real file API:
// every fault of the test seam, with and without an old file at the path, leaves no
// file behind (the file is deleted through the handle that wrote it), an attempt after
// it writes the whole file, and each failure says why. Then the reasons the real API
// gives, as the seam reports them: a file another opener holds, a missing folder, a
// folder, a name with a NUL, a missing library. Prints one line per case; exit code 1
// on failure.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "common/mytool.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/win32/testing.h"
#include "tests/support/failures.h"
#include "tests/support/files.h"
#include "tests/wine/owned_handle.h"

namespace {

namespace fs = std::filesystem;

int failed = 0;

void Check(bool holds, const std::string& what) {
  std::printf("[%s] %s\n", holds ? " ok " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!holds) ++failed;
}

std::u16string U16(const fs::path& path) {
  return std::u16string(reinterpret_cast<const char16_t*>(path.c_str()));
}

// "kInUse", or "no failure" when the call succeeded.
std::string KindText(std::optional<plat::FailureKind> kind) {
  return kind ? plat::FailureKindName(*kind) : "no failure";
}

void CheckKind(std::optional<plat::FailureKind> kind, plat::FailureKind expected,
               const std::string& what) {
  Check(kind == expected, what + ": " + KindText(kind));
}

void CheckFaults(const fs::path& work) {
  struct Case {
    const char* label;
    plat::FileFault fault;
    plat::FailureKind kind;
  };
  const Case cases[] = {
      {"a failed write", plat::FileFault::kWriteFails, plat::FailureKind::kInjected},
      {"a short write", plat::FileFault::kWriteShort, plat::FailureKind::kOther},
      {"a failed close", plat::FileFault::kCloseFails, plat::FailureKind::kInjected}};
  const fs::path folder = work / L"faults";
  fs::create_directories(folder);
  const fs::path path = folder / L"r.ini";
  const std::u16string name = U16(path);
  for (const Case& c : cases) {
    for (bool oldFile : {false, true}) {
      const std::string label = std::string(c.label) + (oldFile ? " over an old file" : "");
      if (oldFile) test_support::WriteFile(path, "IsConnected=1\r\n");
      plat::InjectFileFault(c.fault);
      CheckKind(test_support::KindOf(WriteFileOnce(name, "IsConnected=0\r\n")), c.kind,
                label + " fails the attempt");
      Check(fs::is_empty(folder), label + " leaves no file behind");
      Check(WriteFileOnce(name, "IsConnected=0\r\n") &&
                test_support::ReadFile(path) == "IsConnected=0\r\n",
            label + ": the next attempt writes the whole file");
      fs::remove(path);
    }
  }
}

void CheckReasons(const fs::path& work) {
  using plat::FailureKind;
  using test_support::KindOf;
  const fs::path folder = work / L"reasons";
  fs::create_directories(folder / L"sub");
  const fs::path held = folder / L"held.ini";
  test_support::WriteFile(held, "held\r\n");
  {
    // Another opener that lets every other opener share the file, as a reader might.
    const OwnedHandle reader(CreateFileW(held.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    CheckKind(KindOf(plat::ExclusiveFile::CreateAlways(U16(held))), FailureKind::kInUse,
              "a file another opener holds");
  }
  {
    auto writer = plat::ExclusiveFile::CreateAlways(U16(held));
    Check(writer.has_value(), "a file nobody holds is created");
    CheckKind(KindOf(plat::DenyWritersFile::Open(U16(held))), FailureKind::kInUse,
              "a reader of a file being written");
  }
  struct Case {
    const char* what;
    std::u16string path;
    FailureKind kind;
  };
  const Case cases[] = {
      {"a missing folder", U16(folder / L"missing" / L"r.ini"), FailureKind::kNotFound},
      {"a folder", U16(folder / L"sub"), FailureKind::kAccessDenied},
      {"a name with a NUL", U16(folder) + std::u16string(u"\\r\0.ini", 7), FailureKind::kBadName},
  };
  for (const Case& c : cases) {
    CheckKind(KindOf(plat::ExclusiveFile::CreateAlways(c.path)), c.kind, c.what);
  }
  CheckKind(KindOf(plat::LoadedModule::Load(u"NO_SUCH_LIBRARY_RZ.DLL")), FailureKind::kNotFound,
            "a missing library");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: write_faults <work folder>\n", stderr);
    return 2;
  }
  InitializeMytool();
  CheckFaults(argv[1]);
  CheckReasons(argv[1]);
  FinalizeMytool();
  return failed == 0 ? 0 : 1;
}
