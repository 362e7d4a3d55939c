#pragma once
// One line of typed input, edited in place at the console cursor.

#include "platform/base/text.h"

#include <cstddef>

namespace platform {

// The longest answer the editor takes; further characters are ignored.
constexpr std::size_t maxAnswerBytes = 255;

// Reads keys with waitKey() until Enter and returns the line typed. Printable keys insert at
// the editing position; Backspace, Del, Left, Right, Home and End edit and move; Enter moves
// the cursor to the start of the line after the answer; Ctrl+C shows "*Interruzione*" and
// exits; every other key is ignored.
//
// The screen shows the line as edited. The host's console output gets the echo a simple
// terminal line editor would send: typed characters, "\b" to move left, characters re-sent to
// move right or to redraw the rest of the line, and a space to blank the cell a deletion
// freed; so "ab{Backspace}c" reads "ab\b \bc" and Enter sends "\n".
Text editLine();

} // namespace platform
