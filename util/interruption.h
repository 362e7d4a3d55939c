#pragma once
// SIGINT, SIGTERM, SIGHUP and a closed standard output in a headless run. The handler only
// notes the signal; the host sees it at its next step, finishes every output with what was
// played so far, flushes standard output and ends the process by the same signal (SIGPIPE for
// the closed output), so its parent sees the conventional status (128 + the signal's number in
// a shell).

namespace hostio {

// Installs the handler (without SA_RESTART, so that a blocking open or write returns).
void catchInterruptions();
// The signal noted and not yet acted on, or 0.
int pendingInterruption();
// Notes a signal as if it had arrived (a write that met a closed pipe notes SIGPIPE).
void noteInterruption(int signalNumber);

// Thrown by a host that has seen a pending interruption.
struct Interrupted {
    int signalNumber = 0;
};

// Throws Interrupted when a signal is pending.
void checkInterruption();

// Blocks every signal on the calling thread: the first call of a helper thread (a writer, a
// synthesis), so that the signals reach the program's thread, which acts on them.
void leaveSignalsToProgramThread();

// Ends the process by signalNumber with its default action.
[[noreturn]] void endBySignal(int signalNumber);

} // namespace hostio
