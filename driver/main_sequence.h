#pragma once
// Folder driver/: what it may include is in the table of docs/layout.md.
// No program file includes this header: only a front end starts the program.
// The program's spine: the fixed order of phases from start to exit.

// The program entry: runs the main sequence. It never returns normally: the process ends in
// the exit sequence (platform::ProgramExit is thrown), in a failure report or an interruption.
void runProgram();
