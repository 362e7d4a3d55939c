#pragma once
// Folder platform/console/: what it may include is in the table of docs/layout.md.
// The console: text written at the cursor in the current display mode, wrapping at the right
// edge and scrolling at the bottom, and the prompted line input of the program.

#include "platform/base/text.h"
#include "platform/console/console_state.h"

#include <cstdint>

#include <string_view>

namespace platform {

// Clears the screen (every pixel 0 in a graphics mode) and puts the cursor top-left.
void clearScreen();

// If the text is longer than the rest of the screen line and the cursor is not at a line
// start, a line break first; then the text and a line break.
void printLine(std::string_view text);

// A double quote, the text, a double quote and a line break; no length test.
void writeQuotedLine(std::string_view text);

// Writes bytes at the cursor with no line-break rule ('\n' is a line break).
void writeText(std::string_view text);

// Shows the prompt unchanged, lets the user edit one line and returns it parsed as a number
// (sign, fraction, exponent; empty is 0). Bad input: "Ricominciare da capo" and the prompt
// again; a number out of range: "Overflow" first. Ctrl+C: "*Interruzione*" and the exit.
float promptNumber(std::string_view prompt);

// As promptNumber, for a text: leading blanks skipped; a quoted text runs to the next quote,
// else the text runs to the first comma, trailing spaces removed.
Text promptText(std::string_view prompt);

// The cursor (platform/console/console_state.h).
CursorPosition cursorPosition();

// Puts the cursor top-left without touching the screen; a mode switch calls it, as the new
// mode's screen starts empty.
void homeCursor();

// The program's display-mode switch: the screen cleared in the new mode (error 5, nothing
// changed, when the adapter does not offer it), the cursor top-left, and a clear (a form feed)
// told to the host.
void setDisplayMode(std::int16_t mode);

// Puts the console back to its start state (cursor top-left).
void resetConsole();

} // namespace platform
