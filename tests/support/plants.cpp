#include "tests/support/plants.h"

#include <sys/stat.h>

namespace test_support {

namespace fs = std::filesystem;

const std::vector<Plant>& PlantsAtAPath() {
  static const std::vector<Plant> plants = {
      {"a link to another file",
       [](const fs::path& victim, const fs::path& path) { fs::create_symlink(victim, path); }},
      {"a dangling link",
       [](const fs::path&, const fs::path& path) { fs::create_symlink("/nonexistent/r", path); }},
      {"a link to a folder",
       [](const fs::path&, const fs::path& path) { fs::create_symlink("/", path); }},
      // A second name of the victim, open to all: writing in place would reach it.
      {"a file anyone may write",
       [](const fs::path& victim, const fs::path& path) {
         fs::create_hard_link(victim, path);
         ::chmod(path.c_str(), 0666);
       }},
  };
  return plants;
}

}  // namespace test_support
