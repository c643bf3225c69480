// Connection handles: small numbers standing for NetworkManager's active connection
// paths, valid for the life of the process (the library's life, as loaded).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ras/rasapi.h"

namespace nmras {

class ConnectionHandles {
 public:
  // The one table of the process.
  static ConnectionHandles& Process();

  // The handle of an active connection; the same path keeps its handle.
  HRASCONN HandleOf(const std::string& activePath);
  // A handle for a dial whose active connection is not known yet.
  HRASCONN Reserve();
  void Bind(HRASCONN handle, const std::string& activePath);
  // The active connection a handle stands for; nothing for a handle never given out or
  // not bound yet.
  std::optional<std::string> PathOf(HRASCONN handle) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;  // handle n stands for paths_[n - 1]
};

}  // namespace nmras
