// Memory services the compiler must not optimise away.
#pragma once

#include <cstddef>

namespace plat {

// Overwrites the bytes with zeros even when they are never read again (SecureZeroMemory
// on Windows, explicit_bzero on POSIX); for buffers that held a secret.
void SecureZero(void* data, std::size_t size);

}  // namespace plat
