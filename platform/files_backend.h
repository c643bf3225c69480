// What each file backend implements for the neutral part of ExclusiveFile
// (platform/files.cpp); not for other callers.
// Backends implement: every declaration here.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/failure.h"
#include "platform/files.h"

namespace plat {

// A file opened as ExclusiveFile::CreateAlways describes, being written. Destroyed before
// Complete succeeded, it gives the file up, so that nothing of it remains at the path.
class NativeExclusiveFile {
 public:
  virtual ~NativeExclusiveFile() = default;
  // One write call; the number of bytes written, or why nothing was.
  virtual Result<std::size_t> Write(std::string_view bytes) = 0;
  // Completes the file and closes it.
  virtual Status Complete() = 0;
};

// The file opened, or why it cannot be created or opened.
Result<std::unique_ptr<NativeExclusiveFile>> CreateNativeExclusiveFile(std::u16string_view path);

// For the neutral reading loop of DenyWritersFile: one read call into the buffer,
// retried when a signal came first; 0 at the end.
Result<std::size_t> ReadFromFile(FileHandleClose::Handle file, char* buffer, std::size_t size);

}  // namespace plat
