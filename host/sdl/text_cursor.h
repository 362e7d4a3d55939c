#pragma once
// Folder host/sdl/: what it may include is in the table of docs/layout.md.
// The blinking underline cursor a PC shows in a text mode, drawn by the window over the
// emulated screen (it is the adapter's, not display memory: screenshots never show it).

#include "host/common/screen_scaling.h"
#include "platform/display/display.h"

#include <optional>

namespace hostio {

// A text-mode cursor blinks once every 16 frames of the adapter's 70 Hz: on for 8, off for 8.
inline constexpr double cursorBlinkPeriodSeconds = 16.0 / 70.0;

// The underline in the display's frame pixels (its two scan lines above the cell's last one,
// as a VGA's default cursor) while the blink shows it at secondsSinceStart; nothing in a
// graphics mode, which has no hardware cursor, or while the blink hides it.
std::optional<ScreenRect> textCursorRect(const platform::Display& display,
                                         double secondsSinceStart);

} // namespace hostio
