/*
 * Keeps a file open for reading while Windows refuses others write or delete access, and reads it
 * through that same handle. The handle is stored as an integer and wrapped in a UniqueHandle to be
 * closed. A move leaves kNoHandle behind, so two objects do not close one handle.
 */
#include <utility>

#include "platform/streams.h"
#include "platform/win32/wide_win32.h"

namespace plat {
namespace {

const std::intptr_t kNoHandle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

win32::UniqueHandle Owned(std::intptr_t handle) {
  return win32::UniqueHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace

std::optional<DenyWritersFile> DenyWritersFile::Open(std::u16string_view fileName) {
  // The API reads a path up to its first NUL: a path holding one would name another file.
  if (fileName.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  // Sharing reads alone also makes this open fail while another handle has write access.
  win32::UniqueHandle file(CreateFileW(win32::Wide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return std::nullopt;
  return DenyWritersFile(reinterpret_cast<std::intptr_t>(file.Release()));
}

DenyWritersFile::DenyWritersFile(DenyWritersFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)) {}

DenyWritersFile& DenyWritersFile::operator=(DenyWritersFile&& other) noexcept {
  if (this != &other) {
    // Closes the old handle when this block ends.
    win32::UniqueHandle previous = Owned(handle_);
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

DenyWritersFile::~DenyWritersFile() {
  win32::UniqueHandle owned = Owned(handle_);
}

// Reads from the current file position, so a call after a complete read returns an empty string.
std::optional<std::string> DenyWritersFile::ReadToEnd() {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, sizeof buffer, &got, nullptr)) {
      return std::nullopt;
    }
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

}  // namespace plat
