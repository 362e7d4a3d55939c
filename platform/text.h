#pragma once
// Texts are byte strings in code page 437.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Text = std::string; // code page 437 bytes

// a-z become A-Z; every other byte is unchanged.
Text upperCase(std::string_view text);

// The number at the start of the text (leading blanks skipped), 0 when there is none.
float numericValue(std::string_view text);

// Code page 437 <-> Unicode. Bytes 0x00-0x1F map to the PC's graphic characters except where
// the caller treats them as control codes.
char32_t cp437ToUnicode(std::uint8_t byte);
// -1 when the character has no code page 437 byte.
int unicodeToCp437(char32_t codePoint);

// UTF-8 <-> code page 437 helpers for transcripts and key scripts.
std::string cp437ToUtf8(std::string_view cp437);
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace platform
