// Data compiled into the program, found by the name the program gave it: the RCDATA
// resources of its resource script on Windows; on POSIX the table the program's build
// generates, raviriz_embedded_resources (below).
// Backends implement: every declaration here.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat {

// One row of the POSIX table. The program defines the table as
//   extern "C" const plat::EmbeddedResourceEntry raviriz_embedded_resources[]
// ended by a row whose name is null; a program without one (a test program) has no
// resources.
struct EmbeddedResourceEntry {
  const char* name;
  const char* data;
  std::size_t size;
};

// The bytes of the resource `name` (ASCII; Windows compares it without regard to case),
// alive as long as the program; empty when the program has none of that name.
std::string_view EmbeddedResource(std::string_view name);

}  // namespace plat
