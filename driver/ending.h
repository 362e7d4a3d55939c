#pragma once
// The ending of every normal run.

// A key wait, the blink of two exclusive-or draws, the quoted credit line, a key wait and the
// stop report. Never returns.
[[noreturn]] void runEnding();
