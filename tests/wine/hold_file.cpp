// hold_file <path> <ready-marker> [until-attribute-cleared-hex]
// Opens the file for reading and lets every other opener share it, as a reader of the
// result file might; then creates the ready marker and holds the file open until the
// given attribute bits are gone from it (the program under test clears them only after
// a failed attempt), or, without that argument, until standard input ends.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "tests/wine/owned_handle.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: hold_file <path> <ready-marker> [attribute-bits-hex]\n", stderr);
    return 2;
  }
  HANDLE held =
      CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open, error %lu\n", GetLastError());
    return 1;
  }
  {
    const OwnedHandle marker(CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (argc > 3) {
    const DWORD bits = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 16));
    while (GetFileAttributesW(argv[1]) & bits) Sleep(2);
  } else {
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
  }
  return 0;  // the holder lets go here
}
