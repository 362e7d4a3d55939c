#pragma once
// The program's key wait.

// Polls the keyboard until a key arrives and discards it. A key typed before the wait began
// satisfies it at once.
void waitForKey();
