#pragma once
// The texts of the keys a front end types: one byte for a key with a character code, two bytes
// (0, scan code) for an extended key.

#include "platform/base/text.h"

namespace platform {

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

} // namespace platform
