#include "platform/base/errors.h"

#include "platform/base/host.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/display/display.h"

#include <cstdio>

namespace platform {

namespace {

// Machine time the exit sequence pauses before it empties the keyboard buffer, so that keys
// still arriving from the last answer do not end the final wait.
constexpr double exitPauseSeconds = 0.5;

std::string hex4(unsigned value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
    return digits;
}

void pauseMachineTime(double seconds) {
    double until = host().clockSeconds() + seconds;
    while (host().clockSeconds() < until)
        host().idle(IdleReason::Time, until);
}

} // namespace

void raise(int errorNumber, Service service) {
    throw NumberedError(errorNumber, service);
}

const char* errorMessage(int errorNumber) {
    switch (errorNumber) {
    case 5:
        return "Chiamata di funzione non lecita";
    case 6:
        return "Overflow";
    case 7:
        return "Memoria esaurita";
    case 53:
        return "File non trovato";
    case 54:
        return "Errata modalit\x85 di accesso al file";
    case 61:
        return "Disco pieno";
    case 67:
        return "Troppi file";
    case 70:
        return "Permesso negato";
    case 75:
        return "Errore di accesso al percorso di ricerca del file";
    case 76:
        return "Percorso di ricerca non trovato";
    default:
        return "Errore non visualizzabile";
    }
}

void setReportLine(int line) {
    errorState().reportLine = line;
}
int reportLine() {
    return errorState().reportLine;
}

void setProgramStep(unsigned step) {
    errorState().programStep = step;
}
unsigned programStep() {
    return errorState().programStep;
}

void armErrorTrap() {
    errorState().trapArmed = true;
}
bool errorTrapArmed() {
    return errorState().trapArmed;
}

std::string reportText(const std::string& message, int line, unsigned step, Service service) {
    return "\n" + message + " nel riga " + std::to_string(line) +
           " del modulo PELUNDO3 all'indirizzo " + hex4(step) + ":" +
           hex4(static_cast<unsigned>(service)) + "\n";
}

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

void resetErrorState() {
    errorState() = ErrorState{};
}

} // namespace platform
