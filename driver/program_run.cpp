/*
 * Wraps one run of the program for a front end: attach the host, reset the machine and the
 * globals, run, and turn the exceptions that end the run into a ProgramEnding. An uncaught
 * NumberedError is first described to the observer, then reported; other exceptions pass through
 * while the host is still detached.
 */
#include "driver/program_run.h"
#include "platform/base/attached_host.h"

#include "driver/main_sequence.h"
#include "driver/mode_geometry.h"
#include "driver/program_state.h"
#include "image/image_phase.h"
#include "platform/base/errors.h"
#include "platform/console/reports.h"

namespace {

// Detaches the host when the run ends, however it ends.
struct HostAttachment {
    explicit HostAttachment(platform::Host& host) { platform::attachHost(host); }
    ~HostAttachment() { platform::detachHost(); }
    // A copy would detach the host a second time when it is destroyed.
    HostAttachment(const HostAttachment&) = delete;
    HostAttachment& operator=(const HostAttachment&) = delete;
};

// The step numbers of the display-mode switch and of the picture file's load (image phase).
constexpr unsigned modeSwitchStep = 0x18;
constexpr unsigned pictureOpenStep = 0x19;

// Reads the report line, the step and the mode as the failed run left them, so call it before
// anything resets them or sets another step.
ProgramFailure describeFailure(const platform::NumberedError& error) {
    ProgramFailure failure;
    failure.errorNumber = error.number();
    failure.reportLine = platform::reportLine();
    if (platform::programStep() == modeSwitchStep)
        failure.step = ProgramFailure::Step::ModeSwitch;
    else if (platform::programStep() == pictureOpenStep)
        failure.step = ProgramFailure::Step::PictureOpen;
    failure.modeNumber = static_cast<int>(modeGeometry.modeNumber);
    return failure;
}

} // namespace

void resetMachineAndProgram(const platform::MachineConfig& config) {
    platform::resetMachine(config);
    resetProgramState();
}

ProgramEnding runProgramOnce(platform::Host& host, const platform::MachineConfig& config,
                             const FailureObserver& onFailure) {
    HostAttachment attachment(host);
    // Comes after the attachment, so the reset runs with the host in place and the host is
    // detached even if the reset throws.
    resetMachineAndProgram(config);
    ProgramEnding ending;
    try {
        try {
            runProgram();
        } catch (const platform::NumberedError& error) {
            // A failure that no trap caught ends the program with its report.
            ending.endedOnReport = true;
            if (onFailure)
                onFailure(describeFailure(error));
            // A ProgramExit thrown from here is caught by the outer try; a catch placed beside
            // this handler would not see it.
            platform::reportFailureAndExit(error);
        }
    } catch (const platform::ProgramExit& exit) {
        ending.exitCode = exit.exitCode;
    }
    // Read after the run and before the next reset, which clears the global flag.
    ending.finalSaveFailed = finalSaveFailed;
    return ending;
}
