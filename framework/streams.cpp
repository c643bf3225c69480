#include "framework/streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/exceptions.h"
#include "platform/files.h"
#include "platform/text.h"

namespace framework {

std::int64_t TStream::Size() {
  std::int64_t position = Position();
  std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::WriteBuffer(std::string_view bytes) {
  if (!bytes.empty() && Write(bytes.data(), bytes.size()) != bytes.size()) {
    throw EWriteError("Stream write error");
  }
}

void TStream::ReadBuffer(char* buffer, std::size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

std::string TStream::ReadToEnd() {
  std::int64_t remaining = Size() - Position();
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(remaining, 0)), '\0');
  ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

// --- TMemoryStream ---

std::size_t TMemoryStream::Read(char* buffer, std::size_t count) {
  std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  std::size_t moved = std::min(count, available);
  if (moved != 0) std::memcpy(buffer, bytes_.data() + position_, moved);
  position_ += moved;
  return moved;
}

std::size_t TMemoryStream::Write(const char* buffer, std::size_t count) {
  if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
  if (count != 0) std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

namespace {

// The new position of a seek over `size` bytes from `current`; a position before the
// start stays at the start.
std::size_t SeekTarget(std::int64_t offset, TSeekOrigin origin, std::size_t current,
                       std::size_t size) {
  std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                      : origin == TSeekOrigin::soCurrent ? static_cast<std::int64_t>(current)
                                                         : static_cast<std::int64_t>(size);
  return static_cast<std::size_t>(std::max<std::int64_t>(base + offset, 0));
}

}  // namespace

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, bytes_.size());
  return static_cast<std::int64_t>(position_);
}

// --- TFileStream ---
// A created file is written through an plat::ExclusiveFile; a file opened for reading is read
// whole when it is opened (result and list files are small) and served from memory,
// while the handle stays open to keep writers out for the stream's life.

struct TFileStream::Impl {
  std::optional<plat::ExclusiveFile> file;  // fmCreate
  std::size_t written = 0;
  std::optional<plat::DenyWritersFile> reading;  // fmOpenReadShareDenyWrite, held while open
  TMemoryStream content;
};

TFileStream::TFileStream(std::u16string_view fileName, TFileMode mode)
    : impl_(std::make_unique<Impl>()) {
  const std::string name = plat::Utf16ToUtf8(fileName);
  if (mode == TFileMode::fmCreate) {
    plat::Result<plat::ExclusiveFile> created = plat::ExclusiveFile::CreateAlways(fileName);
    if (!created) throw EFCreateError("Cannot create file \"" + name + "\"", created.error());
    impl_->file = std::move(*created);
  } else {
    const std::string message = "Cannot open file \"" + name + "\"";
    plat::Result<plat::DenyWritersFile> opened = plat::DenyWritersFile::Open(fileName);
    if (!opened) throw EFOpenError(message, opened.error());
    const plat::Result<std::string> bytes = opened->ReadToEnd();
    if (!bytes) throw EFOpenError(message, bytes.error());
    impl_->reading = std::move(*opened);
    impl_->content.WriteBuffer(*bytes);
    impl_->content.SetPosition(0);
  }
}

TFileStream::~TFileStream() = default;

std::size_t TFileStream::Read(char* buffer, std::size_t count) {
  return impl_->file ? 0 : impl_->content.Read(buffer, count);
}

std::size_t TFileStream::Write(const char* buffer, std::size_t count) {
  if (!impl_->file) return 0;
  std::size_t total = 0;
  while (total < count) {
    auto moved = impl_->file->Write(std::string_view(buffer + total, count - total));
    if (!moved || *moved == 0) break;
    total += *moved;
  }
  impl_->written += total;
  return total;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (!impl_->file) return impl_->content.Seek(offset, origin);
  // A created file is written front to back; only its position can be asked for.
  return static_cast<std::int64_t>(impl_->written);
}

void TFileStream::Close() {
  if (impl_->file && !std::exchange(impl_->file, std::nullopt)->Close()) {
    throw EWriteError("Stream write error");
  }
}

}  // namespace framework
