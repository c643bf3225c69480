// The owner of a secret and the wipes it makes, for every kind of value that holds one,
// over SecureZero (platform/secure_zero.h).
// Backends implement: nothing; neutral, header only.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/secure_zero.h"

namespace plat {

// Overwrites the string's whole storage, its capacity and not only its size (a string
// that was cut keeps the old characters behind its end), and empties it.
template <typename Char>
void SecureWipe(std::basic_string<Char>& text) {
  text.resize(text.capacity());
  SecureZero(text.data(), text.size() * sizeof(Char));
  text.clear();
}

// Overwrites every byte of a plain record.
template <typename Record>
requires std::is_trivially_copyable_v<Record>
void SecureWipe(Record& record) {
  SecureZero(&record, sizeof record);
}

// Wipes the value an optional holds, if any.
template <typename Value>
void SecureWipe(std::optional<Value>& value) {
  if (value) SecureWipe(*value);
}

// Wipes every value the list holds, and empties it.
template <typename Value>
void SecureWipe(std::vector<Value>& values) {
  for (Value& value : values) SecureWipe(value);
  values.clear();
}

// Owns a value that holds a secret (a string, a plain record, or an optional or a list of
// either) and wipes it with SecureWipe when it lets the value go, so no copy of the
// secret is left behind in memory given back. A plain record starts zeroed. A value
// moved in is wiped in its old place too: a short string keeps its characters inside the
// string object, where a move does not take them away. A copy is an owner of its own.
template <typename Value>
class Wiped {
 public:
  Wiped() = default;
  explicit Wiped(Value&& value) : value_(std::move(value)) { SecureWipe(value); }
  Wiped(const Wiped&) = default;
  // The moved-from owner still wipes what the move left in it.
  Wiped(Wiped&&) = default;
  Wiped& operator=(const Wiped&) = delete;
  Wiped& operator=(Wiped&&) = delete;
  ~Wiped() { SecureWipe(value_); }

  Value& operator*() { return value_; }
  const Value& operator*() const { return value_; }
  Value* operator->() { return &value_; }
  const Value* operator->() const { return &value_; }

 private:
  Value value_{};
};

}  // namespace plat
