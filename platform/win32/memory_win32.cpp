/*
 * Wipes memory through SecureZeroMemory, whose writes the compiler may not drop.
 */
#include "platform/secure_zero.h"
#include "platform/win32/windows_win32.h"

namespace plat {

void SecureZero(void* data, std::size_t size) {
  SecureZeroMemory(data, size);
}

}  // namespace plat
