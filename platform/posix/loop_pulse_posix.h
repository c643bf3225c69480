// The message loop's pulse (ui_posix.cpp) as the freeze watch (freeze_watch_posix.cpp)
// takes it: the only thing the two share; not part of the platform interface.
#pragma once

namespace plat::posix {

// A look for a message that does not wait: counted, then the watch's timer pushed back.
void PulseLook() noexcept;

// Around a wait for a message: alive while it waits. At its end the look is counted
// before the waiting clears: a freeze check in between sees the look, where it would
// otherwise see a loop that neither waits nor looked.
void PulseWaitBegins() noexcept;
void PulseWaitEnds() noexcept;

// After a look, once it is counted: once a second at most, the watch's timer is set a
// whole timeout ahead again.
void PushBackFreezeTimer() noexcept;

}  // namespace plat::posix
