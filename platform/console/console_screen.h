#pragma once
// The console's text cursor on the emulated screen, below the level of the program's output:
// these calls draw and move without telling the host. The line editor uses them to echo on
// the screen while it sends its own terminal form of the echo to the host.

#include <cstdint>
#include <string_view>

namespace platform::screen {

// Text grid of the current mode.
int columns();
int rows();

// Draws bytes at the cursor: '\n' moves to the start of the next line, every other byte is
// drawn as its glyph. After the last cell of a row the cursor waits at the row's end (column
// == columns()): the next character wraps to the next row, while a line break only moves there
// once. A line break or wrap below the bottom row scrolls the screen up by one row.
void put(std::string_view bytes);

// Which side a cell on a row boundary takes: the start of its row, or the end of the row
// above (the place right after writing that row's last cell).
enum class RowEdge { StartOfRow, EndOfPreviousRow };

// Puts the cursor at a cell counted row by row from the top-left (column + row x columns).
// A cell below the bottom row scrolls the screen until it is on the bottom row; a negative
// cell (scrolled off the top) puts the cursor top-left.
void moveToCell(long cell, RowEdge edge);
// The cursor's cell; the end of a row counts as the start of the next.
long cursorCell();

// After a mode change the grid may be smaller than the cursor: puts it back on the grid (a
// column equal to the column count is the place after the last cell of the row).
void keepCursorOnGrid();

// The adapter's cursor register follows the console's cursor (on the last cell of a row that
// has just been filled, until the next character wraps).
void placeAdapterCursor();

// How many rows the console has scrolled since the last reset.
std::uint64_t scrollCount();

} // namespace platform::screen
