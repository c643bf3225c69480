// file_attributes <path> [value-hex]: prints the file's attributes in hex, or sets them.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (argc > 2) {
    const DWORD value = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 16));
    return SetFileAttributesW(argv[1], value) ? 0 : 1;
  }
  const DWORD attributes = GetFileAttributesW(argv[1]);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
  std::printf("%lx\n", attributes);
  return 0;
}
