// Files as the tests read and write them: whole, as bytes. Also built into the Windows
// helpers of the Wine tests.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace test_support {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Creates or truncates the file and writes the bytes; throws when it cannot.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The text with every `token` replaced by `value`; a value holding the token is not
// replaced again.
std::string Replaced(std::string text, std::string_view token, std::string_view value);

// The names of the folder's entries, without their folder.
std::set<std::string> NamesIn(const std::filesystem::path& folder);

}  // namespace test_support
