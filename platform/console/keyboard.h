#pragma once
// The PC keyboard buffer and the key poll.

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

Keyboard& keyboard();

// Extended key texts (code 0 then the PC scan code).
namespace keys {
inline const Text enter = "\r";
inline const Text backspace = "\b";
inline const Text escape = "\x1b";
inline const Text tab = "\t";
inline const Text ctrlC = "\x03";
inline Text extended(unsigned char scanCode) {
    return Text{'\0', static_cast<char>(scanCode)};
}
inline const Text up = extended(0x48);
inline const Text down = extended(0x50);
inline const Text left = extended(0x4B);
inline const Text right = extended(0x4D);
inline const Text home = extended(0x47);
inline const Text end = extended(0x4F);
inline const Text pageUp = extended(0x49);
inline const Text pageDown = extended(0x51);
inline const Text insert = extended(0x52);
inline const Text del = extended(0x53);
// F1..F10 are 0x3B..0x44; F11 and F12 are 0x85 and 0x86.
inline Text function(int n) {
    return extended(static_cast<unsigned char>(n <= 10 ? 0x3A + n : 0x85 + (n - 11)));
}
} // namespace keys

// pollKey: lets due keys in (Host::pumpKeys), then takes one key or "".
Text pollKey();

// Waits, idling the host, until a key is waiting, and takes it (used by the line editor and
// the exit wait; the program's waitForKey is built on pollKey).
Text waitKey();

} // namespace platform
