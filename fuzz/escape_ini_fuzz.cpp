// EscapeIniValue: undoing the escaping in one pass from left to right gives the input
// back, and the result holds no line break.
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "result/mySimpleIni.h"

namespace {

using fuzz::Require;

constexpr std::size_t kEscapeLength = 3;  // a backslash and two digits

// The reader's side: every backslash must begin "\92", "\10" or "\13".
std::optional<std::string> Unescape(std::string_view escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      out += escaped[i];
      continue;
    }
    const std::string_view code = escaped.substr(i, kEscapeLength);
    if (code == "\\92") {
      out += '\\';
    } else if (code == "\\10") {
      out += '\n';
    } else if (code == "\\13") {
      out += '\r';
    } else {
      return std::nullopt;
    }
    i += kEscapeLength - 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ExactCopy<char> bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view input = bytes.View();
  const std::string escaped = EscapeIniValue(input);
  Require(escaped.find_first_of("\r\n") == std::string::npos, "no CR or LF in the output");
  std::size_t escapedBytes = 0;
  for (char ch : input) escapedBytes += ch == '\\' || ch == '\n' || ch == '\r';
  Require(escaped.size() == input.size() + escapedBytes * (kEscapeLength - 1),
          "each backslash, LF and CR grows by two bytes, nothing else changes size");
  const std::optional<std::string> restored = Unescape(escaped);
  Require(restored.has_value(), "every backslash begins one of the three escapes");
  Require(*restored == input, "undoing the escaping gives the input back");
  return 0;
}
