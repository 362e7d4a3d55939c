#pragma once
// What a front end may call on the machine, besides answering the Host calls
// (platform/base/host.h). These are the only ways in: the program's state and the machine's
// parts stay behind them.

#include "platform/base/text.h"

namespace platform {

// Types a key into the keyboard buffer, as the user's keystroke; false when the buffer was full
// and the key was dropped, as on the PC. Key texts: platform/base/keys.h.
bool typeKey(const Text& key);

// True when a typed key waits in the keyboard buffer.
bool keyWaiting();

// Machine time at which every tone queued so far has played (a past time, or 0, when none is).
double speakerQueueEndSeconds();

} // namespace platform
