#pragma once
// The page's keys as the program's key texts. A key arrives as the browser names it
// (KeyboardEvent.key: "Enter", "ArrowUp", "F5", or the character typed, "è") with the state
// of Ctrl and Alt.

#include "platform/base/text.h"

#include <string_view>

namespace hostio {

enum class Modifiers { None, Ctrl, Alt, CtrlAlt };

// The key text, or "" when the key is not one for the program (a lone modifier, a character
// that code page 437 lacks). Ctrl+letter gives the letter's control code (Ctrl+C is byte 3);
// Ctrl+Alt is left to the character typed (AltGr on many keyboards); Alt alone gives nothing.
platform::Text keyTextOf(std::string_view browserKey, Modifiers modifiers);

} // namespace hostio
