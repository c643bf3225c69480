/*
 * Overwrites a caller's buffer with zeros.
 */
#include <string.h>

#include "platform/secure_zero.h"

namespace plat {

// A plain memset before a free could be optimised away.
void SecureZero(void* data, std::size_t size) {
  explicit_bzero(data, size);
}

}  // namespace plat
