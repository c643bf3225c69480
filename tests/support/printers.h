// How the tests' table cases and the system's small values print in gtest's messages and
// names.
#pragma once

#include <concepts>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "platform/failure.h"
#include "platform/utf16.h"

namespace test_support {

// A case that says what it shows prints as that text. A test brings it in with
// `using test_support::PrintTo;` beside its case types, where gtest looks for it.
template <typename Case>
requires requires(const Case& c) {
  { c.what } -> std::convertible_to<std::string_view>;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

}  // namespace test_support

namespace plat {

inline void PrintTo(FailureKind kind, std::ostream* os) {
  *os << FailureKindName(kind);
}

inline void PrintTo(const Utf16Character& character, std::ostream* os) {
  *os << "{U+" << std::hex << static_cast<std::uint32_t>(character.codePoint) << std::dec << ", "
      << character.length << " units}";
}

}  // namespace plat
