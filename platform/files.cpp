// The neutral part of the file services: an ExclusiveFile over the backend's native
// file, with the seam of file faults (platform/seams.h) taken in one place for both
// backends, and the reading loop of a DenyWritersFile over the backend's single read.
#include "platform/files.h"

#include <utility>

#include "platform/files_backend.h"
#include "platform/seams.h"

namespace plat {
namespace {

constexpr Failure kInjectedFailure{FailureKind::kInjected, 0};
// A file already closed, or moved from: no call of the system is made.
constexpr Failure kClosedFailure{FailureKind::kOther, 0};

}  // namespace

ExclusiveFile::ExclusiveFile(std::unique_ptr<NativeExclusiveFile> native)
    : native_(std::move(native)) {}

Result<ExclusiveFile> ExclusiveFile::CreateAlways(std::u16string_view path) {
  if (TakeFileFault(FileFault::kCreateFails)) return kInjectedFailure;
  Result<std::unique_ptr<NativeExclusiveFile>> native = CreateNativeExclusiveFile(path);
  if (!native) return native.error();
  return ExclusiveFile(std::move(*native));
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept = default;
ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept = default;
ExclusiveFile::~ExclusiveFile() = default;

Result<std::size_t> ExclusiveFile::Write(std::string_view bytes) {
  if (!native_) return kClosedFailure;
  if (TakeFileFault(FileFault::kWriteFails)) return kInjectedFailure;
  if (TakeFileFault(FileFault::kWriteShort)) bytes = bytes.substr(0, bytes.size() / 2);
  return native_->Write(bytes);
}

Status ExclusiveFile::Close() {
  if (!native_) return kClosedFailure;
  const std::unique_ptr<NativeExclusiveFile> native = std::move(native_);
  // A failing close releases the file, which gives it up.
  if (TakeFileFault(FileFault::kCloseFails)) return kInjectedFailure;
  return native->Complete();
}

Result<std::string> DenyWritersFile::ReadToEnd() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const Result<std::size_t> got = ReadFromFile(file_.Get(), buffer, sizeof buffer);
    if (!got) return got.error();
    if (*got == 0) return bytes;
    bytes.append(buffer, *got);
  }
}

}  // namespace plat
