#pragma once
// The program's spine: the fixed order of phases from start to exit, and its ending.

#include "platform/base/text.h"

// The credit text, set once at start; shown quoted by the settings dialogue and the ending.
extern platform::Text creditLine;

// The title, 23 spaces each side of the name: 91 characters.
extern const platform::Text titleLine;

// The program entry: runs the main sequence. It never returns normally: the process ends in
// the exit sequence (platform::ProgramExit is thrown), in a failure report or an interruption.
void runProgram();

// Polls the keyboard until a key arrives and discards it. A key typed before the wait began
// satisfies it at once.
void waitForKey();

// The ending: a key wait, the blink of two exclusive-or draws, the quoted credit line, a key
// wait and the stop report. Never returns.
[[noreturn]] void runEnding();
