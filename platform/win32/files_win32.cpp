// File services of the Windows backend: the calls of platform/files.h over CreateFileW,
// Get/SetFileAttributesW, SetFileInformationByHandle and FindFirstFileW/FindNextFileW,
// as the program has always made them.
#include <algorithm>
#include <climits>
#include <limits>
#include <utility>

#include "platform/files.h"
#include "platform/files_backend.h"
#include "platform/win32/wide_win32.h"

namespace plat {
namespace {

// The API reads a path up to its first NUL: a path holding one would name another file.
bool NamesAFile(std::u16string_view path) {
  return path.find(u'\0') == std::u16string_view::npos;
}

// A path that NamesAFile refuses, as the API answers a name it cannot take.
constexpr Failure kBadPathFailure = win32::FailureOf(ERROR_INVALID_NAME);

// Every other opener may go on reading, writing and deleting.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the target of the path (links followed) for reading or changing its attributes
// only; such an opener is not refused by another opener's sharing mode.
win32::UniqueHandle OpenForAttributes(const std::wstring& path, DWORD access) {
  return win32::UniqueHandle(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IsLink(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Ends a directory search.
struct FindHandleClose {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool Valid(Handle handle) { return handle != INVALID_HANDLE_VALUE; }
  static bool Close(Handle handle) { return FindClose(handle) != 0; }
};
using UniqueFindHandle = UniqueResource<FindHandleClose>;

// --- ExclusiveFile ---

// The file at the path, opened by CreateFileW with CREATE_ALWAYS and written through its
// handle.
class WindowsExclusiveFile final : public NativeExclusiveFile {
 public:
  // `deletable`: opened with DELETE access, so that a file given up can be deleted
  // through its handle.
  WindowsExclusiveFile(win32::UniqueHandle handle, bool deletable)
      : handle_(std::move(handle)), deletable_(deletable) {}
  WindowsExclusiveFile(const WindowsExclusiveFile&) = delete;
  WindowsExclusiveFile& operator=(const WindowsExclusiveFile&) = delete;

  ~WindowsExclusiveFile() override {
    if (handle_.Valid()) GiveUp();
  }

  Result<std::size_t> Write(std::string_view bytes) override {
    // One WriteFile call; a text beyond its 32-bit count comes up short, which the
    // caller sees as a failed write.
    const DWORD count =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    if (!WriteFile(handle_.Get(), bytes.data(), count, &written, nullptr)) {
      return win32::LastFailure();
    }
    return static_cast<std::size_t>(written);
  }

  Status Complete() override {
    if (handle_.Reset()) return {};
    return win32::LastFailure();
  }

 private:
  // Nothing of a file given up remains: it is deleted through its own handle, which
  // nobody else can open meanwhile; where DELETE access was not granted it is at least
  // left empty rather than torn.
  void GiveUp() {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!deletable_ || !SetFileInformationByHandle(handle_.Get(), FileDispositionInfo, &disposition,
                                                   sizeof disposition)) {
      LARGE_INTEGER start{};
      SetFilePointerEx(handle_.Get(), start, nullptr, FILE_BEGIN);
      SetEndOfFile(handle_.Get());
    }
    handle_.Reset();
  }

  win32::UniqueHandle handle_;
  bool deletable_;
};

}  // namespace

Result<std::unique_ptr<NativeExclusiveFile>> CreateNativeExclusiveFile(std::u16string_view path) {
  if (!NamesAFile(path)) return kBadPathFailure;
  const std::wstring widePath = win32::Wide(path);
  auto open = [&](DWORD access) {
    return win32::UniqueHandle(CreateFileW(widePath.c_str(), access, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  win32::UniqueHandle handle = open(kAccess | DELETE);
  const bool deletable = handle.Valid();
  // A file its opener may write but not delete is still written, as it always was.
  if (!deletable && GetLastError() == ERROR_ACCESS_DENIED) handle = open(kAccess);
  if (!handle.Valid()) return win32::LastFailure();
  return std::unique_ptr<NativeExclusiveFile>(
      std::make_unique<WindowsExclusiveFile>(std::move(handle), deletable));
}

// --- Attributes and existence ---

Result<std::uint32_t> GetFileAttributes(std::u16string_view path) {
  if (!NamesAFile(path)) return kBadPathFailure;
  const std::wstring widePath = win32::Wide(path);
  const DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::LastFailure();
  if (!IsLink(attributes)) return static_cast<std::uint32_t>(attributes);
  const win32::UniqueHandle target = OpenForAttributes(widePath, FILE_READ_ATTRIBUTES);
  BY_HANDLE_FILE_INFORMATION info;
  if (!target.Valid() || !GetFileInformationByHandle(target.Get(), &info)) {
    return win32::LastFailure();
  }
  return static_cast<std::uint32_t>(info.dwFileAttributes);
}

Status SetFileAttributes(std::u16string_view path, std::uint32_t attributes) {
  if (!NamesAFile(path)) return kBadPathFailure;
  const std::wstring widePath = win32::Wide(path);
  const DWORD current = GetFileAttributesW(widePath.c_str());
  if (current == INVALID_FILE_ATTRIBUTES || !IsLink(current)) {
    if (SetFileAttributesW(widePath.c_str(), attributes)) return {};
    return win32::LastFailure();
  }
  // SetFileAttributesW would change the link itself; its target is meant.
  const win32::UniqueHandle target = OpenForAttributes(widePath, FILE_WRITE_ATTRIBUTES);
  FILE_BASIC_INFO info{};  // zero times: leave them unchanged
  info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (target.Valid() &&
      SetFileInformationByHandle(target.Get(), FileBasicInfo, &info, sizeof info)) {
    return {};
  }
  return win32::LastFailure();
}

bool ClearFileAttribute(std::u16string_view path, std::uint32_t attribute) {
  const Result<std::uint32_t> attributes = GetFileAttributes(path);
  constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  if (!attributes || (*attributes & kNotAFile) != 0 || (*attributes & attribute) == 0) {
    return false;
  }
  return SetFileAttributes(path, *attributes & ~attribute).ok();
}

bool FileExists(std::u16string_view path) {
  const Result<std::uint32_t> attributes = GetFileAttributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SameFileName(std::u16string_view a, std::u16string_view b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return a == b;
  return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()),
                              static_cast<int>(a.size()),
                              reinterpret_cast<const wchar_t*>(b.data()),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// --- DirectorySearch ---

struct DirectorySearch::State {
  explicit State(const std::wstring& mask) : search(FindFirstFileW(mask.c_str(), &pending)) {}
  WIN32_FIND_DATAW pending;  // the entry found but not yet handed out
  bool hasPending = true;
  UniqueFindHandle search;
};

DirectorySearch::DirectorySearch(std::u16string_view mask)
    : state_(std::make_unique<State>(win32::Wide(NamesAFile(mask) ? mask : u""))) {}

DirectorySearch::~DirectorySearch() = default;

std::optional<DirectorySearch::Entry> DirectorySearch::Next() {
  if (!state_->search.Valid()) return std::nullopt;
  if (!state_->hasPending) {
    if (!FindNextFileW(state_->search.Get(), &state_->pending)) return std::nullopt;
  }
  state_->hasPending = false;
  const wchar_t* name = state_->pending.cFileName;
  return Entry{win32::FromWide(name, wcslen(name)), state_->pending.dwFileAttributes};
}

// --- DenyWritersFile ---

bool FileHandleClose::Valid(Handle handle) {
  return win32::KernelHandleClose::Valid(reinterpret_cast<HANDLE>(handle));
}

bool FileHandleClose::Close(Handle handle) {
  return win32::KernelHandleClose::Close(reinterpret_cast<HANDLE>(handle));
}

Result<DenyWritersFile> DenyWritersFile::Open(std::u16string_view fileName) {
  if (!NamesAFile(fileName)) return kBadPathFailure;
  win32::UniqueHandle file(CreateFileW(win32::Wide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return win32::LastFailure();
  return DenyWritersFile(UniqueFileHandle(reinterpret_cast<std::intptr_t>(file.Release())));
}

Result<std::size_t> ReadFromFile(FileHandleClose::Handle file, char* buffer, std::size_t size) {
  const DWORD count =
      static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(file), buffer, count, &got, nullptr)) {
    return win32::LastFailure();
  }
  return static_cast<std::size_t>(got);
}

}  // namespace plat
