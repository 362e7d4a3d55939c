/*
 * Pairs changes of the emulated screen with what the host hears: text is drawn first and then sent
 * as the same bytes, and a clear goes out as a form feed. Moving the cursor home or resetting the
 * console tells the host nothing.
 */
#include "platform/console/console.h"

#include "platform/base/attached_host.h"
#include "platform/console/console_screen.h"
#include "platform/display/display.h"

#include <algorithm>

namespace platform {

void clearScreen() {
    display().clear();
    consoleState().cursor = {};
    screen::placeAdapterCursor();
    host().consoleOutput("\f");
}

void writeText(std::string_view text) {
    screen::put(text);
    host().consoleOutput(text);
}

void printLine(std::string_view text) {
    screen::keepCursorOnGrid();
    // At column 70 of 80 the rest is 10: a text of 10 stays, one of 11 breaks first.
    int rest = screen::columns() - consoleState().cursor.column;
    if (consoleState().cursor.column != 0 && text.size() > static_cast<std::size_t>(rest))
        writeText("\n");
    writeText(text);
    writeText("\n");
}

void writeQuotedLine(std::string_view text) {
    writeText("\"");
    writeText(text);
    writeText("\"\n");
}

CursorPosition cursorPosition() {
    screen::keepCursorOnGrid();
    return consoleState().cursor;
}

void homeCursor() {
    consoleState().cursor = {};
    screen::placeAdapterCursor();
}

void setDisplayMode(std::int16_t mode) {
    // Before homeCursor, which places the adapter cursor by the new mode's grid.
    display().setMode(mode);
    homeCursor();
    // The switch clears the screen: the transcript shows it as a clear.
    host().consoleOutput("\f");
}

void resetConsole() {
    consoleState() = ConsoleState{};
    screen::placeAdapterCursor();
}

} // namespace platform
