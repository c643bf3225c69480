// What another user may have put at a path before a result file is written there. Each
// must be replaced by a file of the writer's own, never written through: `victim`, a file
// the plant points at or shares, must keep its bytes.
#pragma once

#include <filesystem>
#include <vector>

namespace test_support {

struct Plant {
  const char* label;
  void (*plant)(const std::filesystem::path& victim, const std::filesystem::path& path);
};

const std::vector<Plant>& PlantsAtAPath();

}  // namespace test_support
