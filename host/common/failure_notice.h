#pragma once
// The English lines on standard error that tell a user the program ended on a failure report
// (the report itself is the program's, in Italian, on the emulated screen), and what to do
// where the failure is a common mistake.

#include "driver/program_run.h"
#include "platform/display/display.h"

#include <filesystem>
#include <string>
#include <vector>

namespace hostio {

// "the program ended on failure report 53, file not found (File non trovato), at line 0".
std::string failureNotice(int errorNumber, int reportLine);

// What a run was, for the advice.
struct FailureContext {
    platform::Adapter adapter = platform::Adapter::Vga;
    std::filesystem::path directory; // the emulated current directory (empty: the working one)
};

// The notice, then one line of advice for a missing picture file and for a display mode that
// the adapter does not offer.
std::vector<std::string> failureNotices(const ProgramFailure& failure,
                                        const FailureContext& context);

// "1, 2, 7-13": the display modes the adapter offers.
std::string offeredModes(platform::Adapter adapter);

} // namespace hostio
