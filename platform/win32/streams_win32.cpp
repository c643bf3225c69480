#include "platform/streams.h"
#include "platform/win32/wide_win32.h"

namespace plat {

std::optional<std::string> ReadFileDenyingWriters(std::u16string_view fileName) {
  if (fileName.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  win32::UniqueHandle file(CreateFileW(win32::Wide(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

}  // namespace plat
