// The test controls of the Windows backend, for tests only: the seams it shares with
// the POSIX backend (platform/test_seams.h), and the ANSI conversions for a code page
// other than the system's, through conversion calls a test can record.
#pragma once

#include <string>
#include <string_view>

#include "platform/library_abi.h"
#include "platform/test_seams.h"

namespace plat {

// The types of WideCharToMultiByte and MultiByteToWideChar, spelt without <windows.h>.
using WideCharToMultiByteCall = int(RZ_STDCALL*)(unsigned codePage, unsigned long flags,
                                                 const wchar_t* text, int textLength, char* bytes,
                                                 int byteCapacity, const char* defaultChar,
                                                 int* usedDefault);
using MultiByteToWideCharCall = int(RZ_STDCALL*)(unsigned codePage, unsigned long flags,
                                                 const char* bytes, int byteLength, wchar_t* text,
                                                 int textCapacity);

// Every conversion of the backend goes through these calls; null restores the system's.
void SetConversionCallsForTests(WideCharToMultiByteCall toBytes, MultiByteToWideCharCall toText);

// UnicodeToAnsi and TryUnicodeToAnsi as they run where `codePage` is the ANSI code page
// (they pass AnsiCodePage(), the system's GetACP()).
std::string UnicodeToCodePage(std::u16string_view text, unsigned codePage);
bool TryUnicodeToCodePage(std::u16string_view text, std::string& bytes, unsigned codePage);

}  // namespace plat
