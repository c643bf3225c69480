// What each file backend implements for the neutral part of ExclusiveFile
// (platform/files.cpp, which also holds the file-fault seam); not for other callers.
// Backends implement: every declaration here.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace plat {

// A file opened as ExclusiveFile::CreateAlways describes, being written. Destroyed before
// Complete succeeded, it gives the file up, so that nothing of it remains at the path.
class NativeExclusiveFile {
 public:
  virtual ~NativeExclusiveFile() = default;
  // One write call; the number of bytes written, or nothing on failure.
  virtual std::optional<std::size_t> Write(std::string_view bytes) = 0;
  // Completes the file and closes it; false when that failed.
  virtual bool Complete() = 0;
};

// Empty when the file cannot be created or opened.
std::unique_ptr<NativeExclusiveFile> CreateNativeExclusiveFile(std::u16string_view path);

}  // namespace plat
