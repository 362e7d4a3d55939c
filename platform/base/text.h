#pragma once
// Texts are byte strings in code page 437.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Text = std::string; // code page 437 bytes

// a-z become A-Z; every other byte is unchanged.
Text upperCase(std::string_view text);

// Code page 437 text as UTF-8 (for transcripts); control bytes pass through unchanged.
std::string cp437ToUtf8(std::string_view cp437);
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace platform
