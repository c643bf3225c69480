// Whether a message that carries a dial's password is wiped when libsystemd frees it: every
// block freed meanwhile is looked through for the password. free is taken over in this
// program alone (so it is built without sanitizers, which take it over themselves).
#include <gtest/gtest.h>
#include <malloc.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <string_view>

#include "nmras/bus.h"
#include "tests/nm/socket_pair_bus.h"

extern "C" void __libc_free(void* block);

namespace {

constexpr std::string_view kPassword = "Wipe-me 7Qx pa55word";
std::atomic<bool> watching{false};
std::atomic<int> blocksHoldingPassword{0};

}  // namespace

extern "C" void free(void* block) noexcept {
  if (block && watching) {
    if (memmem(block, malloc_usable_size(block), kPassword.data(), kPassword.size())) {
      ++blocksHoldingPassword;
    }
  }
  __libc_free(block);
}

namespace nmras {
namespace {

class FreedMessages : public SocketPairBus {
 protected:
  // How many blocks freed with the message held the password.
  static int FreedHoldingPassword(sd_bus_message* message) {
    blocksHoldingPassword = 0;
    watching = true;
    sd_bus_message_unref(message);
    watching = false;
    return blocksHoldingPassword;
  }
};

TEST_F(FreedMessages, ACopyHoldingTheDialledPasswordIsWiped) {
  // The look itself: a message not marked keeps the password when it is freed.
  sd_bus_message* plain = NewMessage();
  ASSERT_GE(sd_bus_message_append(plain, "s", std::string(kPassword).c_str()), 0);
  ASSERT_GE(sd_bus_message_seal(plain, 1, 0), 0);
  EXPECT_GT(FreedHoldingPassword(plain), 0);

  sd_bus_message* profile = NewMessage();
  ASSERT_GE(sd_bus_message_append(profile, "a{sa{sv}}", 2,                        //
                                  "connection", 1, "uuid", "s", "u-1",            //
                                  "vpn", 2, "service-type", "s", "openvpn-like",  //
                                  "data", "a{ss}", 1, "password-flags", "2"),
            0);
  ASSERT_GE(sd_bus_message_seal(profile, 2, 0), 0);
  ASSERT_GE(sd_bus_message_rewind(profile, true), 0);
  const Profile dialled{"/p/1", "Office VPN", "u-1",
                        CredentialKeys{"vpn", {"data", "username"}, {"secrets", "password"}},
                        "bob"};
  const ActivationCopy copy{"u-2", "alice", plat::Wiped<std::string>(std::string(kPassword)), ""};
  sd_bus_message* activation = NewMessage();
  ASSERT_GE(AppendProfileCopy(activation, profile, nullptr, dialled, copy), 0);
  ASSERT_GE(sd_bus_message_seal(activation, 3, 0), 0);
  EXPECT_EQ(FreedHoldingPassword(activation), 0);
  sd_bus_message_unref(profile);
}

}  // namespace
}  // namespace nmras
