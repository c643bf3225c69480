/*
 * Does the library's file and thread work through the Win32 API. A LockedFile owns the handle from
 * one of the two open functions, and its reads and writes run from the handle's file pointer, so
 * each operation sets that pointer first. A dial thread is handed its work on the heap together
 * with a counted reference to the library, and gives up both as it ends.
 */
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "standin/rasapi32/standin_os.h"

namespace standin {
namespace {

// INVALID_HANDLE_VALUE, as the integer the handle is kept in.
constexpr std::intptr_t kNoHandle = -1;

// Finds the module by an address inside it, so the library file's name does not matter. The
// reference count is left alone, so callers must not free the result.
HMODULE ThisLibrary() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisLibrary), &module);
  return module;
}

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

DWORD WINAPI RunDialThread(void* parameter) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
  (*work)();
  // The work is destroyed by hand because FreeLibraryAndExitThread does not return, so the
  // unique_ptr's destructor would not run. It must also happen while the library's code is still
  // mapped.
  work.reset();
  // Drops the reference taken in StartDialThread only once no code of ours runs any more.
  FreeLibraryAndExitThread(ThisLibrary(), 0);
}

}  // namespace

std::filesystem::path DataFolder() {
  if (const wchar_t* folder = _wgetenv(L"RASAPI32_DIR"); folder && *folder) return folder;
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(ThisLibrary(), path, MAX_PATH);
  // A result equal to the buffer size means the path was cut off, so it is treated as a failure
  // and gives an empty path.
  if (length == 0 || length == MAX_PATH) return {};
  return std::filesystem::path(path).parent_path();
}

LockedFile LockedFile::Open(const std::filesystem::path& path, bool create) {
  // Sharing both reading and writing lets a second process open the file and then wait at the
  // lock, instead of failing here with a sharing violation.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A missing folder on the way counts as a missing file too.
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return LockedFile(missing ? Status::kMissing : Status::kFailed, kNoHandle);
  }
  LockedFile locked(Status::kOpened, reinterpret_cast<std::intptr_t>(file));
  // The zeroed structure starts the locked range at offset 0, and the two MAXDWORD halves stretch
  // it over any possible file size, including bytes appended later. Without
  // LOCKFILE_FAIL_IMMEDIATELY the call waits for its turn.
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return LockedFile(Status::kFailed, kNoHandle);
  }
  return locked;
}

LockedFile LockedFile::OpenForReading(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return LockedFile(missing ? Status::kMissing : Status::kFailed, kNoHandle);
  }
  return LockedFile(Status::kOpened, reinterpret_cast<std::intptr_t>(file));
}

// The source is left with kNoHandle, so only one of the two objects closes the handle.
LockedFile::LockedFile(LockedFile&& other) noexcept
    : status_(other.status_), handle_(std::exchange(other.handle_, kNoHandle)) {}

LockedFile::~LockedFile() {
  if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));  // also drops the lock
}

std::optional<std::string> LockedFile::ReadAll() {
  if (handle_ == kNoHandle) return {};
  std::string content;
  char chunk[4096];
  LARGE_INTEGER start{};
  // Earlier calls on this handle may have moved the file pointer, so reading starts by rewinding
  // it.
  if (!SetFilePointerEx(AsHandle(handle_), start, nullptr, FILE_BEGIN)) return {};
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), chunk, sizeof chunk, &got, nullptr)) return {};
    if (got == 0) return content;
    content.append(chunk, got);
  }
}

// The pointer is set once and WriteFile moves it on, so a partial write continues where it
// stopped. With empty bytes this only moves the pointer, which Replace relies on.
bool LockedFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(AsHandle(handle_), position, nullptr, FILE_BEGIN)) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool LockedFile::Append(std::string_view bytes) {
  LARGE_INTEGER size{};
  if (handle_ == kNoHandle || !GetFileSizeEx(AsHandle(handle_), &size)) return false;
  return WriteAt(static_cast<std::uint64_t>(size.QuadPart), bytes);
}

bool LockedFile::Replace(std::string_view bytes) {
  // The empty write puts the file pointer at 0, and SetEndOfFile then cuts the file at that point.
  // Without it the cut would fall wherever the last read or write ended.
  if (handle_ == kNoHandle || !WriteAt(0, "")) return false;
  return SetEndOfFile(AsHandle(handle_)) && WriteAt(0, bytes);
}

bool StartDialThread(std::function<void()> work) {
  // The thread's own reference keeps the library loaded while it runs: unloading inside
  // the loader lock could not wait for it.
  HMODULE pinned = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&ThisLibrary), &pinned)) {
    return false;
  }
  // The work goes to the heap because the new thread may start after this function has returned.
  auto parameter = std::make_unique<std::function<void()>>(std::move(work));
  HANDLE thread = CreateThread(nullptr, 0, RunDialThread, parameter.get(), 0, nullptr);
  if (!thread) {
    // No thread exists to drop the reference taken above, so it is given back here; parameter
    // still owns the work and frees it.
    FreeLibrary(pinned);
    return false;
  }
  parameter.release();  // the thread owns it now
  // Closing the handle does not stop the thread; nothing here waits for it.
  CloseHandle(thread);
  return true;
}

// The library cannot be unloaded under a dial thread here, so a pause always runs out.
bool PauseDial(std::uint32_t milliseconds) {
  Sleep(milliseconds);
  return true;
}

bool SleepWithoutRetry(std::uint32_t milliseconds) {
  Sleep(milliseconds);
  return true;
}

}  // namespace standin
