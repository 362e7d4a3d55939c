#include "platform/console/console.h"

#include "platform/base/host.h"
#include "platform/console/console_screen.h"
#include "platform/display/display.h"

#include <algorithm>

namespace platform {

namespace {

// After a mode change the grid may be smaller than the cursor; keep it on the grid. A column
// equal to the column count is the place after the last cell of the row.
void keepCursorOnGrid() {
    consoleState().cursor.column = std::clamp(consoleState().cursor.column, 0, screen::columns());
    consoleState().cursor.row = std::clamp(consoleState().cursor.row, 0, screen::rows() - 1);
}

// The adapter's cursor register follows the console's cursor (on the last cell of a row that
// has just been filled, until the next character wraps).
void placeAdapterCursor() {
    display().setCursorCell({std::min(consoleState().cursor.column, screen::columns() - 1),
                             std::min(consoleState().cursor.row, screen::rows() - 1)});
}

void lineBreak() {
    consoleState().cursor.column = 0;
    if (consoleState().cursor.row + 1 < screen::rows()) {
        ++consoleState().cursor.row;
        return;
    }
    display().scrollUp();
    ++consoleState().scrolls;
}

} // namespace

namespace screen {

int columns() {
    return std::max(1, display().info().textColumns);
}
int rows() {
    return std::max(1, display().info().textRows);
}

void put(std::string_view bytes) {
    keepCursorOnGrid();
    for (char byte : bytes) {
        if (byte == '\n') {
            lineBreak();
            continue;
        }
        // The wrap waits for the next character, so a line that fills the row exactly and
        // then breaks leaves no empty row, as on a terminal.
        if (consoleState().cursor.column >= columns())
            lineBreak();
        display().putCharacter(consoleState().cursor.column, consoleState().cursor.row,
                               static_cast<std::uint8_t>(byte));
        ++consoleState().cursor.column;
    }
    placeAdapterCursor();
}

void moveToCell(long cell, RowEdge edge) {
    if (cell < 0)
        cell = 0;
    long row = cell / columns();
    long column = cell % columns();
    if (column == 0 && row > 0 && edge == RowEdge::EndOfPreviousRow) {
        --row;
        column = columns();
    }
    while (row >= rows()) {
        display().scrollUp();
        ++consoleState().scrolls;
        --row;
    }
    consoleState().cursor.row = static_cast<int>(row);
    consoleState().cursor.column = static_cast<int>(column);
    placeAdapterCursor();
}

long cursorCell() {
    keepCursorOnGrid();
    return consoleState().cursor.column + static_cast<long>(consoleState().cursor.row) * columns();
}

std::uint64_t scrollCount() {
    return consoleState().scrolls;
}

} // namespace screen

void clearScreen() {
    display().clear();
    consoleState().cursor = {};
    placeAdapterCursor();
    host().consoleOutput("\f");
}

void writeText(std::string_view text) {
    screen::put(text);
    host().consoleOutput(text);
}

void printLine(std::string_view text) {
    keepCursorOnGrid();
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
    keepCursorOnGrid();
    return consoleState().cursor;
}

void homeCursor() {
    consoleState().cursor = {};
    placeAdapterCursor();
}

void setDisplayMode(std::int16_t mode) {
    display().setMode(mode);
    homeCursor();
    // The switch clears the screen: the transcript shows it as a clear.
    host().consoleOutput("\f");
}

void resetConsole() {
    consoleState() = ConsoleState{};
    placeAdapterCursor();
}

} // namespace platform
