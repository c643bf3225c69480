// One owner for every kind of handle the platform layer holds (after WIL's unique_any):
// a close policy per kind says what the handle is, which value means "none", which
// values are valid and how one is closed. The owner closes on every path, moves, and
// never copies.
//
// A policy: struct Policy { using Handle = ...; static Handle Empty();
//                           static bool Valid(Handle); static bool Close(Handle); };
// Backends implement: nothing; neutral, header only.
#pragma once

#include <utility>

namespace plat {

template <class Policy>
class UniqueResource {
 public:
  using Handle = typename Policy::Handle;

  UniqueResource() = default;
  explicit UniqueResource(Handle handle) : handle_(handle) {}
  UniqueResource(UniqueResource&& other) noexcept : handle_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() { Reset(); }

  Handle Get() const { return handle_; }
  bool Valid() const { return Policy::Valid(handle_); }
  // Hands the handle over; the owner is empty afterwards.
  Handle Release() { return std::exchange(handle_, Policy::Empty()); }
  // Closes the handle held now and takes the one given; false when closing failed.
  bool Reset(Handle handle = Policy::Empty()) {
    const bool closed = !Valid() || Policy::Close(handle_);
    handle_ = handle;
    return closed;
  }

 private:
  Handle handle_ = Policy::Empty();
};

// The part of a policy for handles whose "none" is a null pointer.
template <class Pointer>
struct NullMeansNone {
  using Handle = Pointer;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle handle) { return handle != nullptr; }
};

}  // namespace plat
