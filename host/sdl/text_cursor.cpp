/*
 * Works out the cursor's rectangle from the display and the time alone, keeping no state between
 * calls.
 */
#include "host/sdl/text_cursor.h"

#include <algorithm>
#include <cmath>

namespace hostio {

std::optional<ScreenRect> textCursorRect(const platform::Display& display,
                                         double secondsSinceStart) {
    const platform::ModeInfo& info = display.info();
    if (info.mode != 0 || info.cellWidth <= 0 || info.cellHeight < 4)
        return std::nullopt;
    if (std::fmod(std::max(0.0, secondsSinceStart), cursorBlinkPeriodSeconds) >=
        cursorBlinkPeriodSeconds / 2)
        return std::nullopt;
    platform::Display::CursorCell cell = display.cursorCell();
    return ScreenRect{cell.column * info.cellWidth,
                      cell.row * info.cellHeight + info.cellHeight - 3, info.cellWidth, 2};
}

} // namespace hostio
