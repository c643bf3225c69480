// The Wine front end: the library as a Wine module, loaded by the Windows program under
// Wine. Names cross between UTF-8 and the Wine process's ANSI code page (Wine's setting,
// not the Unix locale) with Windows' own conversions, and a dial runs on a thread Wine
// made: Windows code, such as the program's notifier, runs only on such threads.
// Without COM's headers, whose `interface` macro would clash with sd-bus's parameters.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <memory>

#include "nmras/dial.h"
#include "nmras/face.h"
#include "platform/memory.h"

namespace nmras {
namespace {

// Record fields and profile names: far below what an int counts.
int LengthOf(std::size_t size) {
  return static_cast<int>(size);
}

std::u16string ToWide(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length =
      MultiByteToWideChar(codePage, 0, bytes.data(), LengthOf(bytes.size()), nullptr, 0);
  std::u16string wide(length, u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), LengthOf(bytes.size()),
                      reinterpret_cast<LPWSTR>(wide.data()), length);
  return wide;
}

std::string FromWide(UINT codePage, DWORD flags, std::u16string_view wide) {
  if (wide.empty()) return {};
  const auto* text = reinterpret_cast<LPCWSTR>(wide.data());
  const int length = WideCharToMultiByte(codePage, flags, text, LengthOf(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string bytes(length, '\0');
  WideCharToMultiByte(codePage, flags, text, LengthOf(wide.size()), bytes.data(), length, nullptr,
                      nullptr);
  return bytes;
}

// A character the code page lacks becomes its default character ('?'), never a
// look-alike (UTF-8 takes no such flag).
DWORD NoBestFit() {
  return GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
}

// What a dial's thread owns: the dial, and a hold on this module until the dial ends.
struct DialThread {
  DialOrder order;
  HMODULE module;
};

DWORD WINAPI RunDialThread(void* parameter) {
  auto* thread = static_cast<DialThread*>(parameter);
  const HMODULE module = thread->module;
  try {
    RunDial(thread->order);
  } catch (...) {
    // Only the dial's copy of its order can throw (memory); nothing may leave the thread.
  }
  delete thread;
  FreeLibraryAndExitThread(module, 0);
}

class WineFace final : public Face {
 public:
  std::string ToAnsi(std::string_view utf8) const override {
    return FromWide(CP_ACP, NoBestFit(), ToWide(CP_UTF8, utf8));
  }

  // Exact when the ANSI text turns back into the same characters. The text may be a
  // password: its UTF-16 forms are wiped.
  bool TryToAnsi(std::string_view utf8, std::string& ansi) const override {
    const plat::Wiped<std::u16string> wide(ToWide(CP_UTF8, utf8));
    ansi = FromWide(CP_ACP, NoBestFit(), *wide);
    const plat::Wiped<std::u16string> back(ToWide(CP_ACP, ansi));
    return *back == *wide;
  }

  std::string ToUtf8(std::string_view ansi) const override {
    const plat::Wiped<std::u16string> wide(ToWide(CP_ACP, ansi));
    return FromWide(CP_UTF8, 0, *wide);
  }

  // The whole dial runs on a thread Wine made: the notifier, Windows code, is lost when
  // called from a thread of the Unix side's own.
  bool StartDial(const DialOrder& order) const override {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&RunDialThread), &module)) {
      return false;
    }
    auto thread = std::make_unique<DialThread>(DialThread{order, module});
    const HANDLE started = CreateThread(nullptr, 0, RunDialThread, thread.get(), 0, nullptr);
    if (!started) {
      FreeLibrary(module);
      return false;
    }
    thread.release();  // the thread's own now
    CloseHandle(started);
    return true;
  }
};

}  // namespace

const Face& ProcessFace() {
  static const WineFace face;
  return face;
}

}  // namespace nmras
