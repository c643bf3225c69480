// A fresh folder of one test's own in the temporary folder, removed with all it holds
// when the test ends. Its name is made unique by the system (mkdtemp), so parallel runs
// and parameterised test names, which hold a '/', never meet or leave folders behind.
#pragma once

#include <filesystem>
#include <string_view>

namespace test_support {

class TempFolder {
 public:
  // Named "<prefix>-" and six characters of the system's choice; throws when the folder
  // cannot be made.
  explicit TempFolder(std::string_view prefix);
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
