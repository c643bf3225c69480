/*
 * Keeps the list of active connections in a text file that several processes may change. Add and
 * Remove read the whole text and write through the same open LockedFile, so no other lock holder
 * can slip in between. Reading goes through ForEachLine, which splits the text and recognises the
 * connection lines for both ParseConnections and Remove. NewHandle only reads the file; a
 * process-wide counter, not the file lock, keeps the handles of overlapping dials in one process
 * apart.
 */
#include "standin/rasapi32/connections.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "standin/rasapi32/standin_os.h"

namespace standin {
namespace {

// The last handle this process gave out, so two dials of one process never share one
// even before the first has connected.
std::atomic<std::uintptr_t> lastIssuedHandle{0};

std::optional<std::uintptr_t> ParseHandle(std::string_view text) {
  std::uintptr_t handle = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), handle);
  // The end check refuses trailing text such as "12x"; empty or overflowing input already arrives
  // as an error.
  if (error != std::errc() || end != text.data() + text.size() || handle == 0) return {};
  return handle;
}

// Calls visit(line, connection-or-nothing) for every line, the line without its ending.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string_view bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    // Only the first tab separates, so "7<TAB>A<TAB>B" is handle 7 with the name "A<TAB>B".
    auto tab = bare.find('\t');
    std::optional<Connection> connection;
    if (tab != std::string_view::npos) {
      if (auto handle = ParseHandle(bare.substr(0, tab))) {
        connection = Connection{*handle, std::string(bare.substr(tab + 1))};
      }
    }
    visit(line, connection);
  }
}

std::string LineOf(const Connection& connection) {
  return std::to_string(connection.handle) + '\t' + connection.entryName + '\n';
}

}  // namespace

std::vector<Connection> ParseConnections(std::string_view text) {
  std::vector<Connection> connections;
  ForEachLine(text, [&](std::string_view, const std::optional<Connection>& connection) {
    if (connection) connections.push_back(*connection);
  });
  return connections;
}

ConnectionStore::ConnectionStore(std::filesystem::path folder)
    : path_(std::move(folder) / kConnectionsFileName) {}

std::optional<std::vector<Connection>> ConnectionStore::List() const {
  LockedFile file = LockedFile::Open(path_, false);
  if (file.status() == LockedFile::Status::kMissing) return std::vector<Connection>{};
  auto text = file.ReadAll();
  if (!text) return {};
  return ParseConnections(*text);
}

std::optional<std::uintptr_t> ConnectionStore::NewHandle() const {
  auto connections = List();
  if (!connections) return {};
  std::uintptr_t highest = 0;
  for (const auto& connection : *connections) highest = std::max(highest, connection.handle);
  std::uintptr_t issued = lastIssuedHandle.load();
  std::uintptr_t handle;
  // A failed exchange reloads issued, so the next round starts from the newer value: with highest
  // 5 and issued 7 this tries 8, and if another thread took 8 first, it tries 9.
  do {
    handle = std::max(highest, issued) + 1;
  } while (!lastIssuedHandle.compare_exchange_weak(issued, handle));
  return handle;
}

bool ConnectionStore::Add(const Connection& connection) const {
  LockedFile file = LockedFile::Open(path_, true);
  auto text = file.ReadAll();
  if (!text) return false;
  // Appended to, never prefixed: "\n" + line trips GCC 12's false -Wrestrict (GCC bug 105329).
  std::string addition = !text->empty() && text->back() != '\n' ? "\n" : "";
  // The leading line feed, added when the file's last line lacks one, keeps the new record from
  // running into that line.
  addition += LineOf(connection);
  return file.Append(addition);
}

ConnectionStore::RemoveResult ConnectionStore::Remove(std::uintptr_t handle) const {
  LockedFile file = LockedFile::Open(path_, false);
  if (file.status() == LockedFile::Status::kMissing) return RemoveResult::kNotFound;
  auto text = file.ReadAll();
  if (!text) return RemoveResult::kFailed;
  std::string kept;
  bool found = false;
  ForEachLine(*text, [&](std::string_view line, const std::optional<Connection>& connection) {
    if (connection && connection->handle == handle) {
      found = true;
    } else {
      // The line still holds its CR if it had one, so only the LF that ForEachLine cut off is put
      // back; an unended last line gains one.
      kept.append(line).append("\n");
    }
  });
  // Without a match the file is not rewritten.
  if (!found) return RemoveResult::kNotFound;
  return file.Replace(kept) ? RemoveResult::kRemoved : RemoveResult::kFailed;
}

}  // namespace standin
