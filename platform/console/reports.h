#pragma once
// The failure and stop reports and the exit sequence: the program's endings, on the console.

#include "platform/base/errors.h"

namespace platform {

// "\n<message> nel riga <n> del modulo PELUNDO3 all'indirizzo SSSS:OOOO\n", then the exit
// sequence. Never returns.
[[noreturn]] void reportFailureAndExit(const NumberedError& error);

// The stop report (message "STOP"), then the exit sequence. Never returns.
[[noreturn]] void haltWithReport();

// Ctrl+C at a prompt: "*Interruzione*" on a line of its own, then the exit sequence.
[[noreturn]] void interruptAndExit();

// The exit sequence: unless the console is redirected, "Premere un tasto per tornare al
// sistema", a short pause, the keyboard buffer emptied and a wait for one key; then the start
// display mode is restored and ProgramExit{0} is thrown.
[[noreturn]] void exitToSystem();

} // namespace platform
