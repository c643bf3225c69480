// The test controls of the Windows backend, for tests only: the seams it shares with
// the POSIX backend (platform/test_seams.h); it has no stand-ins of its own to steer.
#pragma once

#include "platform/test_seams.h"
