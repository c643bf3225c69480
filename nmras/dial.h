// A dial: activating a profile (or a copy of it holding the dialled user name and
// password) and following it to its end on a bus connection and a thread of its own, with
// a secret agent that keeps NetworkManager from asking anyone else for this dial's
// secrets. Nothing of the password is stored or logged.
#pragma once

#include <cstdint>
#include <string>

#include "nmras/bus.h"
#include "platform/memory.h"
#include "ras/rasapi.h"

namespace nmras {

struct DialOrder {
  Profile profile;
  std::string userName;               // UTF-8; empty: the profile's
  plat::Wiped<std::string> password;  // UTF-8; kSavedPasswordHandle: the saved one
  RasDialFunc notifier = nullptr;
  HRASCONN handle = nullptr;
};

// Runs the dial on the calling thread and returns its outcome code (a dial without a
// notifier).
std::uint32_t RunDial(const DialOrder& order);

// Starts the dial on a thread of its own, which reports every state through the
// notifier; false when no thread could be started. Unloading the library ends running
// dials without further notifications.
bool StartDial(const DialOrder& order);

}  // namespace nmras
