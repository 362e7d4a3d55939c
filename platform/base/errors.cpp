/*
 * Throws numbered failures, words their reports, and keeps the trap flag, report line and program
 * step. The setters and getters share the single ErrorState behind errorState(), so a change
 * through one is seen by the others.
 */
#include "platform/base/errors.h"

#include <cstdio>

namespace platform {

namespace {

// The mask limits the value to 16 bits, so the result is exactly four digits: 0xE1 gives "00E1".
std::string hex4(unsigned value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
    return digits;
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
        // Byte 0x85 is an a with a grave accent in code page 437. The blank after it ends the
        // escape, which would otherwise swallow further hex digits.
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

// Step 3 failing in Service::Tone ends the text with "0003:0008".
std::string reportText(const std::string& message, int line, unsigned step, Service service) {
    return "\n" + message + " nel riga " + std::to_string(line) +
           " del modulo PELUNDO3 all'indirizzo " + hex4(step) + ":" +
           hex4(static_cast<unsigned>(service)) + "\n";
}

// Assigns into the existing object, so references from errorState() stay valid.
void resetErrorState() {
    errorState() = ErrorState{};
}

// Built on the first call, so it is ready even during static initialisation.
ErrorState& errorState() {
    static ErrorState theErrorState;
    return theErrorState;
}

} // namespace platform
