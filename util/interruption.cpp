#include "util/interruption.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

namespace hostio {

namespace {

volatile std::sig_atomic_t pending = 0;

extern "C" void noteSignal(int signalNumber) {
    if (pending == 0)
        pending = signalNumber;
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
    return pending;
}

void noteInterruption(int signalNumber) {
    noteSignal(signalNumber);
}

void checkInterruption() {
    if (int signalNumber = pending; signalNumber != 0)
        throw Interrupted{signalNumber};
}

void endBySignal(int signalNumber) {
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

} // namespace hostio
