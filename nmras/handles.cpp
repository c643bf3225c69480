/*
 * Numbers active connection paths by their position in one mutex-guarded list that only grows, so
 * no handle is given out again for another slot.
 */
#include "nmras/handles.h"

#include <algorithm>
#include <cstdint>

namespace nmras {
namespace {

HRASCONN AsHandle(std::size_t number) {
  return reinterpret_cast<HRASCONN>(static_cast<std::uintptr_t>(number));
}

}  // namespace

ConnectionHandles& ConnectionHandles::Process() {
  static ConnectionHandles handles;
  return handles;
}

HRASCONN ConnectionHandles::HandleOf(const std::string& activePath) {
  std::lock_guard lock(mutex_);
  auto known = std::find(paths_.begin(), paths_.end(), activePath);
  // Counting from 1 keeps the null handle out of use: the path at index 0 gets handle 1.
  if (known != paths_.end()) return AsHandle(known - paths_.begin() + 1);
  paths_.push_back(activePath);
  return AsHandle(paths_.size());
}

HRASCONN ConnectionHandles::Reserve() {
  std::lock_guard lock(mutex_);
  // The empty path holds the number; PathOf gives nothing for it until Bind fills it.
  paths_.emplace_back();
  return AsHandle(paths_.size());
}

void ConnectionHandles::Bind(HRASCONN handle, const std::string& activePath) {
  std::lock_guard lock(mutex_);
  const auto number = reinterpret_cast<std::uintptr_t>(handle);
  // Number 0, or one past the list, is ignored rather than written.
  if (number >= 1 && number <= paths_.size()) paths_[number - 1] = activePath;
}

std::optional<std::string> ConnectionHandles::PathOf(HRASCONN handle) const {
  std::lock_guard lock(mutex_);
  const auto number = reinterpret_cast<std::uintptr_t>(handle);
  if (number < 1 || number > paths_.size() || paths_[number - 1].empty()) return {};
  return paths_[number - 1];
}

}  // namespace nmras
