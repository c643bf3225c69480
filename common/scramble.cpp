// mytool: credential scrambling.
#include <cstdint>

#include "common/mytool.h"

namespace {

// Each step needs 32-bit wraparound: the same seed and constants must give the same key stream, or
// text scrambled earlier no longer reads back.
constexpr std::uint32_t kScrambleMultiplier = 134775813u;
constexpr std::uint32_t kScrambleKeyRange = 128;
constexpr unsigned char kScrambleKeyHighBit = 0x80;

}  // namespace

std::string ScrambleText(std::string_view text) {
  std::uint32_t state = kScrambleSeed;
  std::string out(text);
  for (char& byte : out) {
    state = state * kScrambleMultiplier + 1;
    // The product's upper half is the state's top seven bits, 0 to 127.
    auto draw = static_cast<std::uint32_t>((std::uint64_t{kScrambleKeyRange} * state) >> 32);
    byte = static_cast<char>(static_cast<unsigned char>(byte) ^ (draw | kScrambleKeyHighBit));
  }
  return out;
}
