#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Short enough to stay inside a string object, where a move leaves it behind.
constexpr char kSecret[] = "pw-9!x";

struct Record {
  char field[16];
};

// Whether the secret's bytes lie anywhere in the memory.
bool HoldsSecret(const void* memory, std::size_t size) {
  const std::string_view bytes(static_cast<const char*>(memory), size);
  return bytes.find(kSecret) != std::string_view::npos;
}

// An owner of each kind of value, made in the given storage and holding the secret.
template <typename Value>
plat::Wiped<Value>* MakeOwner(void* storage, Value value) {
  return new (storage) plat::Wiped<Value>(std::move(value));
}

Record SecretRecord() {
  Record record{};
  std::memcpy(record.field, kSecret, sizeof kSecret);
  return record;
}

struct OwnerCase {
  const char* label;
  // Makes an owner in the storage, checks that it holds the secret, and destroys it.
  std::function<void(void* storage)> makeAndRelease;
};

template <typename Value>
OwnerCase CaseOf(const char* label, Value value) {
  return {label, [value](void* storage) {
            plat::Wiped<Value>* owner = MakeOwner(storage, value);
            ASSERT_TRUE(HoldsSecret(storage, sizeof *owner));
            owner->~Wiped();
          }};
}

TEST(Wiped, ReleasingTheOwnerLeavesNoSecretInItsMemory) {
  const OwnerCase cases[] = {
      CaseOf("plain record", SecretRecord()),
      CaseOf("short string", std::string(kSecret)),
      CaseOf("optional short string", std::optional<std::string>(kSecret)),
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.label);
    alignas(std::max_align_t) unsigned char storage[256];
    c.makeAndRelease(storage);
    EXPECT_FALSE(HoldsSecret(storage, sizeof storage));
  }
}

TEST(Wiped, AStringMovedInLeavesNoSecretInItsOldPlace) {
  std::string source(kSecret);
  const plat::Wiped<std::string> owner(std::move(source));
  EXPECT_EQ(*owner, kSecret);
  EXPECT_FALSE(HoldsSecret(&source, sizeof source));
}

}  // namespace
