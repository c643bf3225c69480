// The stand-in's active connections: rasconn.txt in its folder, one line per connection,
// "handle<TAB>entry name" (handle in decimal, name in UTF-8), shared by every process
// that loads the library. Each read-modify-write happens under the file's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

inline constexpr char kConnectionsFileName[] = "rasconn.txt";

struct Connection {
  std::uintptr_t handle;  // never 0
  std::string entryName;  // UTF-8
};

// The well-formed lines of a connection list, in order; other lines are skipped.
std::vector<Connection> ParseConnections(std::string_view text);

class ConnectionStore {
 public:
  explicit ConnectionStore(std::filesystem::path folder);

  // The active connections; empty list when the file is missing, nothing when it exists
  // but cannot be read.
  std::optional<std::vector<Connection>> List() const;
  // A handle no connection in the file and no earlier dial of this process uses.
  std::optional<std::uintptr_t> NewHandle() const;
  // Appends the connection's line; false when the file cannot be written.
  bool Add(const Connection& connection) const;

  enum class RemoveResult { kRemoved, kNotFound, kFailed };
  // Removes the lines of that handle, leaving every other line as it was.
  RemoveResult Remove(std::uintptr_t handle) const;

 private:
  std::filesystem::path path_;
};

}  // namespace standin
