// Memory services the compiler must not optimise away.
#pragma once

#include <cstddef>
#include <string>

namespace plat {

// Overwrites the bytes with zeros even when they are never read again (SecureZeroMemory
// on Windows, explicit_bzero on POSIX); for buffers that held a secret.
void SecureZero(void* data, std::size_t size);

// Overwrites the string's whole storage, its capacity and not only its size (a string
// that was cut keeps the old characters behind its end), and empties it.
template <typename Char>
void SecureWipe(std::basic_string<Char>& text) {
  text.resize(text.capacity());
  SecureZero(text.data(), text.size() * sizeof(Char));
  text.clear();
}

}  // namespace plat
