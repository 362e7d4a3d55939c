#pragma once
// What a key pressed in the window means: a key for the program (a key text as pollKey
// returns it), a key for the host itself, or nothing.

#include "platform/base/text.h"

#include <SDL.h>

#include <string_view>
#include <vector>

namespace hostio {

enum class HostAction {
    None,
    ToggleFullscreen, // Alt+Enter
    SaveScreenshot,   // Ctrl+F5
    ToggleTileFrame,  // Ctrl+F6
    TogglePause,      // Ctrl+F7
    VolumeDown,       // Ctrl+F8
    VolumeUp,         // Ctrl+F9
    ToggleMute,       // Ctrl+F10
    ToggleHelp,       // F1: the English help over the screen
};

struct KeyMeaning {
    HostAction action = HostAction::None;
    platform::Text key; // empty: nothing for the program (characters arrive as text input)
};

// The meaning of a key press. Keys with a character (letters, digits, punctuation, space)
// give nothing here: their characters arrive as text input, in the user's keyboard layout.
// Ctrl with a letter gives its control code (Ctrl+C is byte 3).
KeyMeaning translateKeyDown(SDL_Keycode keycode, Uint16 modifiers);

// The keys of typed UTF-8 text: one code page 437 byte per character; characters that code
// page 437 lacks, and malformed UTF-8, give no key.
std::vector<platform::Text> keysOfTypedText(std::string_view utf8);

} // namespace hostio
