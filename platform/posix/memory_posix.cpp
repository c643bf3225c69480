#include <string.h>

#include "platform/memory.h"

namespace plat {

void SecureZero(void* data, std::size_t size) {
  explicit_bzero(data, size);
}

}  // namespace plat
