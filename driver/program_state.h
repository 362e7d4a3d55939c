#pragma once
// The program's own globals, all at once.

// Puts every global of the program (driver/, image/, sonify/) back to its value at process
// start and frees the snapshot buffer, so that the next run starts as the first one did.
void resetProgramState();
