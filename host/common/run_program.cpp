#include "host/common/run_program.h"

#include "driver/program_run.h"
#include "host/common/failure_notice.h"

#include <iostream>

namespace hostio {

int runProgramOn(platform::Host& host, const CommandLine& options) {
    platform::MachineConfig config;
    config.adapter = options.adapter;
    if (options.directory)
        config.directory = *options.directory;
    // The user is told in English on standard error too, as the report shows on the emulated
    // screen.
    ProgramEnding ending = runProgramOnce(host, config, [](int errorNumber, int reportLine) {
        std::cerr << "pelundo3: " << failureNotice(errorNumber, reportLine) << std::endl;
    });
    if (ending.endedOnReport && options.strict)
        return cli::exitFailure;
    // The exchanged picture is lost: the run did not do its work, whatever ended it.
    if (ending.finalSaveFailed)
        return cli::exitFailure;
    return ending.exitCode;
}

} // namespace hostio
