/*
 * Whole-file reads and writes in binary mode, token replacement and a folder listing, each a free
 * function that keeps nothing between calls.
 */
#include "tests/support/files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that did not open yields no characters, which only sets the fail state of text, so the
  // result is an empty string.
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes first, so the check below also sees an error that shows
  // only then.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string Replaced(std::string text, std::string_view token, std::string_view value) {
  // The search resumes after the inserted value: "aba" with "a" made "aa" becomes "aaba", then
  // "aabaa", and ends.
  for (auto at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
  return text;
}

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace test_support
