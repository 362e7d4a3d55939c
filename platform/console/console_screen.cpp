/*
 * Moves one cursor, held in the shared console state, and draws through the display. Its column
 * may equal the column count, a pending wrap that the next character carries out, while the
 * adapter cursor stays on the last cell. Each scroll is counted, so the line editor can shift its
 * start cell to match.
 */
#include "platform/console/console_screen.h"

#include "platform/console/console_state.h"
#include "platform/display/display.h"

#include <algorithm>

namespace platform {

namespace {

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

void keepCursorOnGrid() {
    // The upper bound is columns(), not one less, or a pending wrap would be lost.
    consoleState().cursor.column = std::clamp(consoleState().cursor.column, 0, screen::columns());
    consoleState().cursor.row = std::clamp(consoleState().cursor.row, 0, screen::rows() - 1);
}

void placeAdapterCursor() {
    display().setCursorCell({std::min(consoleState().cursor.column, screen::columns() - 1),
                             std::min(consoleState().cursor.row, screen::rows() - 1)});
}

int columns() {
    // At least 1, since moveToCell divides by it.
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
    // With 80 columns, cell 160 becomes row 1, column 80 here, but row 2, column 0 for StartOfRow.
    // Deciding this before the scroll loop keeps the end of the bottom row from scrolling the
    // screen.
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
    // Row 0, column 80 and row 1, column 0 both give 80, so a caller must remember the edge
    // itself.
    return consoleState().cursor.column + static_cast<long>(consoleState().cursor.row) * columns();
}

std::uint64_t scrollCount() {
    return consoleState().scrolls;
}

} // namespace screen

} // namespace platform
