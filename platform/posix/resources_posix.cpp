// The POSIX program's resources: the table its build links in, looked up by name.
#include "platform/resources.h"

// Weak: a program linked without a table (a test program) has no resources.
extern "C" const plat::EmbeddedResourceEntry raviriz_embedded_resources[] __attribute__((weak));

namespace plat {

std::string_view EmbeddedResource(std::string_view name) {
  if (&raviriz_embedded_resources == nullptr) return {};
  for (const EmbeddedResourceEntry* entry = raviriz_embedded_resources; entry->name != nullptr;
       ++entry) {
    if (entry->name == name) return std::string_view(entry->data, entry->size);
  }
  return {};
}

}  // namespace plat
