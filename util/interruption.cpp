#include "util/interruption.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <pthread.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The node build runs the program on a worker thread and takes the signals on the process's
// main thread (host/web/compat/node_signals.js), which notes them in memory shared with it.
// clang-format off
EM_JS(int, pelundo3_signal_received, (), {
    if (typeof require !== "function" || typeof process !== "object")
        return 0;
    var data = require("worker_threads").workerData;
    return data && data.pelundo3Signals ? Atomics.load(data.pelundo3Signals, 0) : 0;
});
EM_JS(void, pelundo3_end_by_signal, (int signalNumber), {
    if (typeof require !== "function" || typeof process !== "object")
        return;
    var data = require("worker_threads").workerData;
    if (data && data.pelundo3Signals)
        Atomics.store(data.pelundo3Signals, 1, signalNumber);
});
// clang-format on
#endif

namespace hostio {

namespace {

volatile std::sig_atomic_t pending = 0;

extern "C" void noteSignal(int signalNumber) {
    if (pending == 0)
        pending = signalNumber;
}

// The signal noted so far, from the handler or, in the node build, from the main thread.
int noted() {
#ifdef __EMSCRIPTEN__
    if (pending == 0)
        if (int received = pelundo3_signal_received())
            noteSignal(received);
#endif
    return pending;
}

} // namespace

void catchInterruptions() {
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a write blocked on a pipe must return
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
    // A closed pipe is seen where it is written: standard output ends the run (as SIGPIPE
    // would), an output stream is abandoned and the run goes on.
    std::signal(SIGPIPE, SIG_IGN);
}

int pendingInterruption() {
    return noted();
}

void noteInterruption(int signalNumber) {
    noteSignal(signalNumber);
}

void checkInterruption() {
    if (int signalNumber = noted(); signalNumber != 0)
        throw Interrupted{signalNumber};
}

void endBySignal(int signalNumber) {
#ifdef __EMSCRIPTEN__
    pelundo3_end_by_signal(signalNumber);
#endif
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signalNumber);
    std::_Exit(128 + signalNumber); // a signal that the default action does not end with
}

void leaveSignalsToProgramThread() {
#if !defined(__EMSCRIPTEN__)
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
#endif
}

} // namespace hostio
