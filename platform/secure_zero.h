// Overwriting memory that held a secret, in a way the compiler must not optimise away.
// Backends implement: every declaration here (memory_posix.cpp, memory_win32.cpp).
#pragma once

#include <cstddef>

namespace plat {

// Overwrites the bytes with zeros even when they are never read again (SecureZeroMemory
// on Windows, explicit_bzero on POSIX); for buffers that held a secret.
void SecureZero(void* data, std::size_t size);

}  // namespace plat
