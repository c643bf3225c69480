#include "result/mySimpleIni.h"

#include "common/mytool.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

constexpr char16_t kSectionNameError[] = u"TMySimpleIni.Create: Error in Section name";
constexpr char kLineBreak[] = "\r\n";

std::string FoldAsciiToUpper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - ('a' - 'A'));
  }
  return text;
}

std::string FoldAsciiToLower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
  }
  return text;
}

std::u16string FoldAsciiToUpper(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& ch : folded) {
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - (u'a' - u'A'));
  }
  return folded;
}

}  // namespace

TMySimpleIni::TMySimpleIni(std::u16string_view section)
    : FSection(plat::UnicodeToAnsi(section)), FLines(std::make_unique<TAnsiStringList>()) {
  if (plat::IsDebuggerPresent() && FSection.find(':') != std::string::npos) {
    ShowInfo(kSectionNameError);
  }
}

TMySimpleIni::~TMySimpleIni() = default;

void TMySimpleIni::WriteString(std::u16string_view key, std::u16string_view value) {
  SetRawValue(key, plat::Utf16ToUtf8(value));
}

void TMySimpleIni::WriteBool(std::u16string_view key, bool value) {
  WriteString(key, BoolToDigit(value));
}

void TMySimpleIni::SetRawValue(std::u16string_view key, std::string_view value) {
  // A line matches when it begins with the folded key directly followed by "=".
  const std::string wanted = plat::Utf16ToUtf8(FoldAsciiToUpper(key)) + "=";
  const std::string line = plat::Utf16ToUtf8(key) + "=" + EscapeIniValue(value);
  const int count = FLines->Count();
  for (int i = 0; i < count; ++i) {
    if (FoldAsciiToUpper(FLines->Get(i).substr(0, wanted.size())) == wanted) {
      FLines->Put(i, line);
      return;
    }
  }
  FLines->Add(line);
}

std::string TMySimpleIni::BuildText() const {
  std::string text = FLines->Text();
  if (FSection.empty()) return text;
  const std::string header = "[" + FSection + "]";
  if (FoldAsciiToLower(text).find(FoldAsciiToLower(header)) != std::string::npos) return text;
  return header + kLineBreak + text;
}

bool TMySimpleIni::SaveToFile(std::u16string_view fileName) const {
  return WriteFileWithRetry(fileName, BuildText());
}

std::string EscapeIniValue(std::string_view s) {
  // The backslash goes first, so the backslashes the later steps add stay single.
  std::string escaped = ReplaceTextIgnoreCase(s, "\\", "\\92");
  escaped = ReplaceTextIgnoreCase(escaped, "\n", "\\10");
  return ReplaceTextIgnoreCase(escaped, "\r", "\\13");
}
