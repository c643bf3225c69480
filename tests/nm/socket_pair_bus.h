// A fixture for tests that build sd-bus messages: sd-bus builds them only on an open bus,
// and one end of a socket pair serves as one.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace nmras {

class SocketPairBus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets_), 0);
    ASSERT_GE(sd_bus_new(&bus_), 0);
    ASSERT_GE(sd_bus_set_fd(bus_, sockets_[0], sockets_[0]), 0);
    ASSERT_GE(sd_bus_start(bus_), 0);
  }
  void TearDown() override {
    sd_bus_close_unref(bus_);  // closes sockets_[0]
    close(sockets_[1]);
  }
  // A method call to fill, the caller's to release.
  sd_bus_message* NewMessage() {
    sd_bus_message* message = nullptr;
    EXPECT_GE(sd_bus_message_new_method_call(bus_, &message, "a.b", "/a", "a.b", "M"), 0);
    return message;
  }

  int sockets_[2] = {-1, -1};
  sd_bus* bus_ = nullptr;
};

}  // namespace nmras
