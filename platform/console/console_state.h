#pragma once
// The console's state: its cursor and how far it has scrolled.

#include <cstdint>

namespace platform {

// The cursor, in text cells from the top-left (0-based). Right after the last cell of a row
// has been written, column equals the mode's text columns: the next character goes to the
// start of the next row.
struct CursorPosition {
    int column = 0;
    int row = 0;
};

// The console's state: a part of the machine, whose one instance consoleState() returns
// (platform::Machine holds it, platform/machine/machine.h).
struct ConsoleState {
    CursorPosition cursor;
    std::uint64_t scrolls = 0; // rows scrolled off the top so far
};
ConsoleState& consoleState();

} // namespace platform
