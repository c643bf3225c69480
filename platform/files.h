// File services: exclusive create-and-write, attributes, existence, directory search.
//
// Paths are UTF-16 as the program holds them. Windows uses CreateFileW,
// Get/SetFileAttributesW and FindFirstFileW/FindNextFileW; the POSIX backend stands
// in as follows (tests rely on it):
// - exclusive create: the result path is checked as CreateFileW would check it (another
//   holder of an exclusive open-file-description lock (F_OFD_SETLK), no write
//   permission, hidden or system, not a regular file: refused), and a lock is taken on
//   it for the file's life; the bytes go to a new file beside it, mode 0600, renamed
//   over the path when the file is closed: a file without a name (O_TMPFILE), named
//   through /proc only then, where the file system has such files, so that a process
//   killed meanwhile leaves nothing; elsewhere a file under a name of its own (O_CREAT |
//   O_EXCL | O_NOFOLLOW). Where /proc refuses that naming (a security module, EDQUOT,
//   EMLINK), the same attempt copies the bytes into such a named file, which then takes
//   the path's place. A symbolic link at the path is replaced, never followed; the
//   file it named stays as it is. Where the folder lets no new file be made (EACCES,
//   EPERM) but the file at the path passed the checks, that file is emptied and written
//   where it stands, as CreateFileW does; given up, it is left empty.
// - read-only: no write permission bits; an exclusive create on such a file fails,
//   even for root; clearing the attribute gives the owner write permission back.
// - hidden and system: kept in the extended attribute "user.raviriz.attributes" as the
//   decimal value of those two bits ("2", "4" or "6"); an exclusive create on a file
//   carrying either fails, as on Windows. On a file system without user extended
//   attributes no file carries them and setting them fails.
// - directory search: '*' and '?' in the last path component, matched case-sensitively
//   against the folder's entries ('?' is one character); wildcards elsewhere fail.
// - a lone surrogate U+DC80 ... U+DCFF stands for the byte 0x80 ... 0xFF that is not
//   UTF-8 (see SetProcessCommandLine); a path holding a NUL or any other lone surrogate
//   names no POSIX file: every operation on it fails (rather than acting on a
//   differently named file).
//
// A call that fails says why (platform/failure.h): kInUse for a file another opener
// holds, kAccessDenied for rights, a read-only, hidden or system file or a folder,
// kNotFound for a missing file or folder, kBadName for a path that names no file.
// Backends implement: everything here but ExclusiveFile and DenyWritersFile::ReadToEnd,
// which are neutral (platform/files.cpp) over each backend's native file and single read
// (platform/files_backend.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "platform/unique_resource.h"

namespace plat {

class NativeExclusiveFile;  // the backend's part (platform/files_backend.h)

enum FileAttribute : std::uint32_t {
  kAttrReadOnly = 0x1,
  kAttrHidden = 0x2,
  kAttrSystem = 0x4,
  kAttrDirectory = 0x10,
  kAttrNormal = 0x80,
};

// A file opened with CreateFileW(GENERIC_READ | GENERIC_WRITE, share mode 0, no
// security attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, no template), written whole
// or not at all: only Close completes it. Should a write fail or the file be given up
// before Close, nothing of it remains at the path (Windows deletes it through its own
// handle; POSIX removes the new file, and the old one that CREATE_ALWAYS would have
// emptied), so a reader never finds a torn file. The one exception, on POSIX: a file
// written where it stands (see above) is left empty, never torn and never the old one.
class ExclusiveFile {
 public:
  // The failure when the file cannot be created or opened: held by another opener
  // (kInUse), access denied, a read-only, hidden or system file, not a regular file
  // (kAccessDenied), a missing folder (kNotFound), a name that names no file (kBadName).
  static Result<ExclusiveFile> CreateAlways(std::u16string_view path);

  ExclusiveFile(ExclusiveFile&& other) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;
  // Gives the file up when Close was not called.
  ~ExclusiveFile();

  // One write call; the number of bytes written, or why nothing was.
  Result<std::size_t> Write(std::string_view bytes);
  // Completes the file and closes it; the failure when that failed, and the file is then
  // given up as above.
  Status Close();

 private:
  explicit ExclusiveFile(std::unique_ptr<NativeExclusiveFile> native);
  std::unique_ptr<NativeExclusiveFile> native_;
};

// Closes a file of the platform (a descriptor on POSIX, a kernel handle on Windows),
// held as an integer so that neutral code can own one; -1 is "none" on both.
struct FileHandleClose {
  using Handle = std::intptr_t;
  static Handle Empty() { return -1; }
  static bool Valid(Handle handle);
  static bool Close(Handle handle);
};
using UniqueFileHandle = UniqueResource<FileHandleClose>;

// A file opened for reading while others may read it but not write (CreateFileW with
// GENERIC_READ and FILE_SHARE_READ; on POSIX a shared open-file-description lock, which
// shuts out every exclusive creator). Owns the handle; the destructor closes it.
class DenyWritersFile {
 public:
  // The failure when the file cannot be opened, kInUse when another opener is writing it.
  static Result<DenyWritersFile> Open(std::u16string_view fileName);
  // Every byte from the current position to the end, or why reading failed.
  Result<std::string> ReadToEnd();

 private:
  explicit DenyWritersFile(UniqueFileHandle file) : file_(std::move(file)) {}
  UniqueFileHandle file_;
};

// GetFileAttributesW (links followed), or why they cannot be read.
Result<std::uint32_t> GetFileAttributes(std::u16string_view path);
// SetFileAttributesW.
Status SetFileAttributes(std::u16string_view path, std::uint32_t attributes);
// Clears one attribute of the file an exclusive create of the path would open, when it
// is a regular file carrying it: on Windows a link's target (CreateFileW follows links),
// on POSIX the path itself, never a link's target (the write replaces a link). A
// directory or anything else is left as it stands. False when nothing was cleared.
bool ClearFileAttribute(std::u16string_view path, std::uint32_t attribute);

// The runtime's file-exists test, links followed: true for an existing file (also one
// held open by another process), false for a folder or a missing path.
bool FileExists(std::u16string_view path);

// Whether two paths are spelt alike as the platform compares file names: ignoring case
// on Windows (CompareStringOrdinal), byte for byte on POSIX.
bool SameFileName(std::u16string_view a, std::u16string_view b);

// A directory search for a mask, every attribute admitted; owns the find handle.
class DirectorySearch {
 public:
  struct Entry {
    std::u16string name;
    std::uint32_t attributes;
  };
  explicit DirectorySearch(std::u16string_view mask);
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;
  ~DirectorySearch();
  // The next matching entry ("." and ".." included where the platform reports them);
  // empty when the search has ended or could not be opened.
  std::optional<Entry> Next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace plat
