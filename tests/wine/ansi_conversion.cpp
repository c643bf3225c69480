// ansi_conversion
// The arguments the ANSI conversions hand WideCharToMultiByte for each kind of ANSI code
// page, checked against the function's documented rule: most code pages take
// WC_NO_BEST_FIT_CHARS and a used-default pointer, which say whether a character became
// the default one; UTF-8, GB18030 (54936), ISO-2022 (50220 ...), ISCII, UTF-7 and Symbol
// (42) refuse both and Windows fails the call, so there a text is exact only when its
// bytes convert back to it. Wine accepts the refused arguments, so the two calls are
// replaced by recording ones that refuse as the documentation says, and that convert
// through Wine where it has the code page and through a small model where it has not.
// Prints one line per case; exit code 1 on failure.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/testing.h"

namespace {

int failed = 0;

void Check(bool holds, const std::string& what) {
  std::printf("[%s] %s\n", holds ? " ok " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!holds) ++failed;
}

// The documented rule, by code page.
bool RefusesNoBestFit(unsigned codePage) {
  const unsigned refusing[] = {42, 50220, 50221, 50222, 50225, 50227, 50229, 54936, 65000, 65001};
  for (unsigned page : refusing) {
    if (page == codePage) return true;
  }
  return codePage >= 57002 && codePage <= 57011;  // ISCII
}

// Where Wine has no table (measured: it fails 54936, 50220 and 42 with any flags), a
// model: ASCII and U+3042 convert and back, U+03A9 best-fits to 'O' without a word, and
// anything else becomes '?'.
constexpr char kModelHiragana[] = "\x82\xA0";
bool WineHas(unsigned codePage) {
  return codePage == 1252 || codePage == 1251 || codePage == 932 || codePage == 936 ||
         codePage == CP_UTF8;
}

std::string ModelBytes(std::wstring_view text) {
  std::string bytes;
  for (wchar_t ch : text) {
    if (ch < 0x80) {
      bytes += static_cast<char>(ch);
    } else if (ch == L'\x3042') {
      bytes += kModelHiragana;
    } else {
      bytes += ch == L'\x3A9' ? 'O' : '?';
    }
  }
  return bytes;
}

std::wstring ModelText(std::string_view bytes) {
  std::wstring text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.substr(i, 2) == kModelHiragana) {
      text += L'\x3042';
      ++i;
    } else {
      text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    }
  }
  return text;
}

struct ToBytesCall {
  unsigned codePage;
  unsigned long flags;
  bool defaultChar;
  bool usedDefault;
  bool converting;  // with an output buffer, not only asking for its size
};
std::vector<ToBytesCall> toBytesCalls;
// Set: every converting call (one with an output buffer) fails, after the measuring one
// succeeded, as a system short of memory may.
bool convertingCallsFail = false;
std::vector<unsigned> toTextCalls;

int Copied(const std::string& bytes, char* out, int capacity) {
  if (capacity == 0) return static_cast<int>(bytes.size());
  if (capacity < static_cast<int>(bytes.size())) return 0;
  bytes.copy(out, bytes.size());
  return static_cast<int>(bytes.size());
}

int WINAPI RecordedToBytes(unsigned codePage, unsigned long flags, const wchar_t* text, int length,
                           char* out, int capacity, const char* defaultChar, int* usedDefault) {
  toBytesCalls.push_back(
      {codePage, flags, defaultChar != nullptr, usedDefault != nullptr, capacity > 0});
  if (convertingCallsFail && capacity > 0) {
    if (out != nullptr) out[0] = 'x';  // a half-written buffer must not be taken
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (RefusesNoBestFit(codePage) &&
      (flags & ~static_cast<unsigned long>(WC_ERR_INVALID_CHARS) || usedDefault || defaultChar)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (WineHas(codePage)) {
    return WideCharToMultiByte(codePage, flags, text, length, out, capacity, defaultChar,
                               usedDefault);
  }
  return Copied(ModelBytes(std::wstring_view(text, length)), out, capacity);
}

int WINAPI RecordedToText(unsigned codePage, unsigned long flags, const char* bytes, int length,
                          wchar_t* out, int capacity) {
  toTextCalls.push_back(codePage);
  if (WineHas(codePage)) return MultiByteToWideChar(codePage, flags, bytes, length, out, capacity);
  const std::wstring text = ModelText(std::string_view(bytes, length));
  if (capacity == 0) return static_cast<int>(text.size());
  text.copy(out, text.size());
  return static_cast<int>(text.size());
}

struct Row {
  unsigned codePage;
  std::u16string exact;    // a text the code page holds
  std::u16string inexact;  // one it does not: the default character or a look-alike
};

std::string Name(unsigned codePage) {
  return "code page " + std::to_string(codePage);
}

// The arguments of every recorded call, by the rule for the row's code page.
void CheckArguments(const Row& row, const std::string& what) {
  const bool noBestFit = !RefusesNoBestFit(row.codePage);
  bool pageAndFlags = !toBytesCalls.empty();
  bool noDefaultChar = true;
  bool usedDefaultAsRuled = true;
  for (const ToBytesCall& call : toBytesCalls) {
    pageAndFlags &=
        call.codePage == row.codePage && call.flags == (noBestFit ? WC_NO_BEST_FIT_CHARS : 0);
    noDefaultChar &= !call.defaultChar;
    usedDefaultAsRuled &= noBestFit ? call.usedDefault || !call.converting : !call.usedDefault;
  }
  Check(pageAndFlags,
        Name(row.codePage) + ", " + what + ": flags " + (noBestFit ? "WC_NO_BEST_FIT_CHARS" : "0"));
  Check(noDefaultChar, Name(row.codePage) + ", " + what + ": no default character given");
  Check(usedDefaultAsRuled,
        Name(row.codePage) + ", " + what + ": " +
            (noBestFit ? "a used-default pointer on the conversion" : "no used-default pointer"));
  bool convertedBack = !toTextCalls.empty();
  for (unsigned page : toTextCalls) convertedBack &= page == row.codePage;
  Check(noBestFit ? toTextCalls.empty() : convertedBack,
        Name(row.codePage) + ", " + what +
            (noBestFit ? ": the used-default answer decides, nothing is converted back"
                       : ": converted back in the same code page to decide"));
}

void CheckRow(const Row& row) {
  std::string bytes;
  toBytesCalls.clear();
  toTextCalls.clear();
  const bool exact = plat::TryUnicodeToCodePage(row.exact, bytes, row.codePage);
  Check(exact && !bytes.empty(), Name(row.codePage) + ": a text it holds is exact");
  CheckArguments(row, "a text it holds");

  toBytesCalls.clear();
  toTextCalls.clear();
  const bool inexact = plat::TryUnicodeToCodePage(row.inexact, bytes, row.codePage);
  Check(!inexact, Name(row.codePage) + ": a text it does not hold is not exact");
  CheckArguments(row, "a text it does not hold");

  Check(plat::UnicodeToCodePage(u"a" + row.inexact, row.codePage) == "a?",
        Name(row.codePage) + ": what it does not hold becomes '?'");
}

}  // namespace

int wmain() {
  // Hiragana A, Cyrillic Zhe, Omega, Thai Ko Kai, the Japanese "hyou" whose second byte
  // in 932 is a backslash, and a lone surrogate.
  const std::vector<Row> rows = {
      {1252, u"caf\u00E9", u"\u03A9"},     {1251, u"\u0416", u"\u03A9"},
      {932, u"\u8868\u3042", u"\u00E9"},   {936, u"\u8868", u"\u0E01"},
      {65001, u"\u03A9\u3042", u"\xD800"}, {54936, u"a\u3042", u"\u03A9"},
      {50220, u"a\u3042", u"\u03A9"},      {42, u"a\u3042", u"\u03A9"},
  };
  plat::SetConversionCallsForTests(RecordedToBytes, RecordedToText);
  for (const Row& row : rows) CheckRow(row);
  // The second call's answer is checked: when it fails, the text is not exact and its
  // characters become '?', never the half-written buffer.
  convertingCallsFail = true;
  for (const Row& row : rows) {
    std::string bytes;
    Check(!plat::TryUnicodeToCodePage(row.exact, bytes, row.codePage) && bytes.empty(),
          Name(row.codePage) + ": a failed converting call makes no text");
    Check(plat::UnicodeToCodePage(u"ab", row.codePage) == "??",
          Name(row.codePage) + ": a failed converting call gives '?' for each character");
  }
  convertingCallsFail = false;
  plat::SetConversionCallsForTests(nullptr, nullptr);
  return failed == 0 ? 0 : 1;
}
