#include "host/common/run_program.h"

#include "driver/main_sequence.h"
#include "host/common/failure_notice.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"

#include <iostream>

namespace hostio {

int runProgramOn(platform::Host& host, const CommandLine& options) {
    platform::attachHost(host);
    platform::MachineConfig config;
    config.adapter = options.adapter;
    if (options.directory)
        config.directory = *options.directory;
    platform::resetMachine(config);
    bool endedOnReport = false;
    try {
        try {
            runProgram();
        } catch (const platform::NumberedError& error) {
            // A failure that no trap caught ends the program with its report; the user is told
            // in English on standard error too, as the report shows on the emulated screen.
            endedOnReport = true;
            std::cerr << "pelundo3: " << failureNotice(error.number(), platform::reportLine())
                      << std::endl;
            platform::reportFailureAndExit(error);
        }
    } catch (const platform::ProgramExit& exit) {
        if (endedOnReport && options.strict)
            return cli::exitFailure;
        return exit.exitCode;
    }
    return 0;
}

} // namespace hostio
