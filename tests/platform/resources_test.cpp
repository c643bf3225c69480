// Embedded resources on POSIX: the table a program's build links in, found by name.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <string_view>

// This test program's table, as app/CMakeLists.txt generates one for the program; the
// first row holds a NUL, which belongs to the data.
extern "C" {
extern const plat::EmbeddedResourceEntry raviriz_embedded_resources[];
const plat::EmbeddedResourceEntry raviriz_embedded_resources[] = {
    {"SETTINGS", "a\0b", 3},
    {"SETTINGS2", "second", 6},
    {"EMPTY", "", 0},
    {nullptr, nullptr, 0},
};
}

namespace {

TEST(EmbeddedResource, IsFoundByItsWholeName) {
  struct Case {
    std::string_view name;
    std::string_view expected;  // empty: none found
  };
  const Case cases[] = {
      {"SETTINGS", std::string_view("a\0b", 3)},
      {"SETTINGS2", "second"},
      {"EMPTY", ""},
      {"SETTING", ""},    // a prefix of a name
      {"SETTINGS3", ""},  // a name that begins with one
      {"", ""},
      {"MISSING", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::EmbeddedResource(c.name), c.expected) << c.name;
}

}  // namespace
