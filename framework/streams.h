// The framework's byte streams: the abstract stream, a memory stream and a file stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "framework/forms.h"

namespace framework {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
 public:
  // Moves up to count bytes; returns how many moved.
  virtual std::size_t Read(char* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const char* buffer, std::size_t count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  std::int64_t Size();
  // Write and read everything or raise EWriteError / EReadError.
  void WriteBuffer(std::string_view bytes);
  void ReadBuffer(char* buffer, std::size_t count);
  // Every byte from the position to the end.
  std::string ReadToEnd();
};

class TMemoryStream : public TStream {
 public:
  std::size_t Read(char* buffer, std::size_t count) override;
  std::size_t Write(const char* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// How a file stream opens its file.
enum class TFileMode {
  // Create or truncate, exclusive access (no other opener while it is open); a new file
  // is readable by its owner only (see ExclusiveFile). Write only.
  fmCreate,
  // An existing file for reading; others may read it meanwhile but not write.
  fmOpenReadShareDenyWrite,
};

class TFileStream : public TStream {
 public:
  // Raises EFCreateError or EFOpenError when the file cannot be created or opened.
  TFileStream(std::u16string_view fileName, TFileMode mode);
  ~TFileStream() override;

  std::size_t Read(char* buffer, std::size_t count) override;
  std::size_t Write(const char* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Completes and closes the file now; raises EWriteError when that fails (the file is
  // then given up). A created file that this never completed is given up by the
  // destructor, so a save cut short leaves nothing torn behind (see ExclusiveFile).
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace framework
