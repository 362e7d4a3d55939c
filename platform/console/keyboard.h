#pragma once
// The PC keyboard buffer and the key poll.

#include "platform/base/keys.h"
#include "platform/base/text.h"

#include <deque>

namespace platform {

// Key texts: one byte for a key with a character code, two bytes (0, scan code) for an
// extended key. The buffer holds at most 15 keys, as the PC's does; a 16th is dropped.
class Keyboard {
  public:
    static constexpr std::size_t capacity = 15;

    // Adds a key typed by the user; returns false when the buffer was full and it was dropped.
    bool type(const Text& key);
    // Takes the oldest key, or "" when none is waiting. Never waits.
    Text take();
    bool empty() const { return keys_.empty(); }
    void clear() { keys_.clear(); }

  private:
    std::deque<Text> keys_;
};

// The machine's keyboard, the one instance (platform::Machine holds it,
// platform/machine/machine.h).
Keyboard& keyboard();

// pollKey: lets due keys in (Host::pumpKeys), then takes one key or "".
Text pollKey();

// Waits, idling the host, until a key is waiting, and takes it (used by the line editor and
// the exit wait; the program's waitForKey is built on pollKey).
Text waitKey();

} // namespace platform
