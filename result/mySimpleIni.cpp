#include "result/mySimpleIni.h"

#include <algorithm>
#include <array>

#include "common/mytool.h"
#include "platform/ascii.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

constexpr char16_t kSectionNameError[] = u"TMySimpleIni.Create: Error in Section name";
constexpr char kLineBreak[] = "\r\n";

}  // namespace

TMySimpleIni::TMySimpleIni(std::u16string_view section)
    : FSection(plat::UnicodeToAnsi(section)), FLines(std::make_unique<TAnsiStringList>()) {
  // The cheap test first: the debugger query reads process status from the system.
  if (FSection.find(':') != std::string::npos && plat::IsDebuggerPresent()) {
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
  // A line matches when it begins with the key, A to Z folded, directly followed by "=".
  const std::string keyAndEquals = plat::Utf16ToUtf8(key) + "=";
  const std::string line = keyAndEquals + EscapeIniValue(value);
  const int count = FLines->Count();
  for (int i = 0; i < count; ++i) {
    if (plat::EqualsIgnoreAsciiCase(std::string_view(FLines->Get(i)).substr(0, keyAndEquals.size()),
                                    keyAndEquals)) {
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
  if (plat::FindIgnoreAsciiCase(text, header) != std::string_view::npos) return text;
  return header + kLineBreak + text;
}

bool TMySimpleIni::SaveToFile(std::u16string_view fileName) const {
  return WriteFileWithRetry(fileName, BuildText());
}

namespace {

// Walks the bytes that need escaping from left to right. Each of the three bytes is
// looked for on its own with the library's fast byte search, so plain runs cost little.
class SpecialBytes {
 public:
  explicit SpecialBytes(std::string_view text) : text_(text) {
    for (std::size_t k = 0; k < kBytes.size(); ++k) next_[k] = text_.find(kBytes[k]);
  }
  // The position of the next byte to escape, or npos; Advance moves past it.
  std::size_t Current() const { return *std::min_element(next_.begin(), next_.end()); }
  void Advance() {
    const std::size_t at = Current();
    for (std::size_t k = 0; k < kBytes.size(); ++k) {
      if (next_[k] == at) next_[k] = text_.find(kBytes[k], at + 1);
    }
  }

 private:
  static constexpr std::string_view kBytes = "\\\n\r";
  std::string_view text_;
  std::array<std::size_t, 3> next_;
};

std::string_view EscapeOf(char byte) {
  return byte == '\\' ? "\\92" : byte == '\n' ? "\\10" : "\\13";
}

}  // namespace

// The same result as replacing every backslash by "\92", then every LF by "\10", then
// every CR by "\13" (no step's output holds a byte a later step replaces, and the
// backslash step runs before the others add backslashes, so each byte is escaped on its
// own), measured first and filled into one buffer instead of three.
std::string EscapeIniValue(std::string_view s) {
  std::size_t length = s.size();
  for (SpecialBytes special(s); special.Current() != std::string_view::npos; special.Advance()) {
    length += EscapeOf(s[special.Current()]).size() - 1;
  }
  if (length == s.size()) return std::string(s);
  std::string escaped;
  escaped.reserve(length);
  std::size_t copied = 0;
  for (SpecialBytes special(s); special.Current() != std::string_view::npos; special.Advance()) {
    const std::size_t at = special.Current();
    escaped.append(s, copied, at - copied);
    escaped += EscapeOf(s[at]);
    copied = at + 1;
  }
  escaped.append(s, copied);
  return escaped;
}
