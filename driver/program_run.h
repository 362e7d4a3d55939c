#pragma once
// One run of the program on a front end's host: the call every front end makes.

#include "platform/base/host.h"
#include "platform/machine/machine.h"

#include <functional>

// How a run ended.
struct ProgramEnding {
    int exitCode = 0;             // the program's own: 0 for every ending
    bool endedOnReport = false;   // a failure that no trap caught ended it with its report
    bool finalSaveFailed = false; // the exchanged picture could not be saved (told already)
};

// Puts the machine in its power-on state for config and every global of the program in its
// start value: afterwards a run is the same as the first run of the process.
void resetMachineAndProgram(const platform::MachineConfig& config);

// A failure that no trap caught, as a front end may explain it to the user.
struct ProgramFailure {
    int errorNumber = 0;
    int reportLine = 0;
    // The step that failed, where a front end has advice to give.
    enum class Step { Other, ModeSwitch, PictureOpen } step = Step::Other;
    int modeNumber = 0; // the display mode answered (0 before the answer)
};

// Called when a failure that no trap caught is about to end the program, before its report is
// shown.
using FailureObserver = std::function<void(const ProgramFailure& failure)>;

// Attaches host, calls resetMachineAndProgram(config), runs the main sequence and turns its
// endings into a ProgramEnding; the host is detached again however the run ends.
// What the host itself throws (its own failures, a closed window) passes through to the caller.
ProgramEnding runProgramOnce(platform::Host& host, const platform::MachineConfig& config,
                             const FailureObserver& onFailure = {});
