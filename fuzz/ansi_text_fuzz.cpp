// The TAnsiStringList text setter on arbitrary bytes, then the getter.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "result/QxAnsiClasses.h"

namespace {

using fuzz::Require;

// Ends each entry in the text form, the last one too, so entries "a" and "" must give 1 + 2 + 0 +
// 2 = 5 bytes.
constexpr std::string_view kLineEnd = "\r\n";

std::vector<std::string> Entries(const TAnsiStringList& list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list[i]);
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ExactCopy<char> bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  TAnsiStringList list;
  list.SetTextStr(bytes.View());
  const std::vector<std::string> entries = Entries(list);
  std::size_t textLength = 0;
  for (const std::string& entry : entries) {
    // The explicit length 3 matters: a view built from the literal alone would stop at the NUL and
    // leave it out of the search.
    Require(entry.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
            "entries hold no CR, LF or NUL");
    textLength += entry.size() + kLineEnd.size();
  }
  const std::string text = list.Text();
  Require(text.size() == textLength, "the text is every entry followed by CR LF");

  TAnsiStringList again;
  again.SetTextStr(text);
  // Compares entries rather than raw bytes, because the input may use line ends that the getter
  // does not write back.
  Require(Entries(again) == entries, "setting the getter's text again gives the same entries");
  Require(again.Text() == text, "the text form is stable");
  return 0;
}
