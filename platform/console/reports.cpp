#include "platform/console/reports.h"

#include "platform/base/attached_host.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/display/display.h"

namespace platform {

namespace {

// Machine time the exit sequence pauses before it empties the keyboard buffer, so that keys
// still arriving from the last answer do not end the final wait.
constexpr double exitPauseSeconds = 0.5;

void pauseMachineTime(double seconds) {
    double until = host().clockSeconds() + seconds;
    while (host().clockSeconds() < until)
        host().idle(IdleReason::Time, until);
}

} // namespace

void reportFailureAndExit(const NumberedError& error) {
    writeText(
        reportText(errorMessage(error.number()), reportLine(), programStep(), error.service()));
    exitToSystem();
}

void haltWithReport() {
    // The report's own leading line break is the stop report's line break.
    writeText(reportText("STOP", reportLine(), programStep(), Service::None));
    exitToSystem();
}

void interruptAndExit() {
    if (cursorPosition().column != 0)
        writeText("\n");
    writeText("*Interruzione*\n");
    exitToSystem();
}

void exitToSystem() {
    host().exitBegins(display());
    if (!host().consoleRedirected()) {
        writeText("\n");
        writeText("Premere un tasto per tornare al sistema");
        pauseMachineTime(exitPauseSeconds);
        keyboard().clear();
        host().keyWaitBegins(display());
        waitKey();
        writeText("\n");
    }
    if (display().info().mode != 0) {
        try {
            // The system's own mode comes back after the program's last output: the
            // transcript does not show it as a clear of the program's.
            display().setMode(0);
            homeCursor();
        } catch (const NumberedError&) {
            // The start mode is offered by every adapter; nothing is left to restore.
        }
    }
    throw ProgramExit{0};
}

} // namespace platform
