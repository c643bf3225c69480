// ScrambleText: its own inverse, length kept, each byte's high bit flipped.
#include <cstdint>
#include <string>

#include "common/mytool.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::Require;
  const fuzz::ExactCopy<char> bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view input = bytes.View();
  const std::string scrambled = ScrambleText(input);
  Require(scrambled.size() == input.size(), "the length is kept");
  for (std::size_t i = 0; i < input.size(); ++i) {
    Require(((scrambled[i] ^ input[i]) & 0x80) != 0, "every key byte has bit 7 set");
  }
  Require(ScrambleText(scrambled) == input, "scrambling twice gives the input");
  // The key stream depends only on the position: a prefix scrambles to a prefix.
  const std::string half = ScrambleText(input.substr(0, input.size() / 2));
  Require(scrambled.compare(0, half.size(), half) == 0, "a prefix scrambles to a prefix");
  return 0;
}
