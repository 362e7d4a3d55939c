#pragma once
// The key script: the keys a headless run types, with optional times.

#include "platform/base/text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostio {

// When a scripted key is typed.
enum class KeyTiming {
    Untimed,       // whenever the program waits for a key
    At,            // at machine time `seconds` (or right after the key before it, if later)
    AfterPrevious, // `seconds` after the key before it was typed
};

struct ScriptKey {
    platform::Text key; // a key text as pollKey returns it
    KeyTiming timing = KeyTiming::Untimed;
    double seconds = 0;
};

// Parses UTF-8 key-script text. Characters outside braces are keys (translated to code page
// 437; line breaks and tabs ignored); braced tokens name keys, {at T}, {wait T}, {untimed}.
// On an error returns false with a one-line reason.
bool parseKeyScript(std::string_view text, std::vector<ScriptKey>& keys, std::string& error);

} // namespace hostio
