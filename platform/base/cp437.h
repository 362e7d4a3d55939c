#pragma once
// Code page 437 <-> Unicode.

#include <cstdint>

namespace platform {

// The character shown for a byte; 0x00-0x1F and 0x7F give the PC's graphic characters.
char32_t cp437ToUnicode(std::uint8_t byte);

// The byte of a character, or -1 when code page 437 has none.
int unicodeToCp437(char32_t codePoint);

} // namespace platform
