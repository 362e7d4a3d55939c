#include "host/common/run_program.h"

#include "driver/main_sequence.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"

namespace hostio {

int runProgramOn(platform::Host& host, const CommandLine& options) {
    platform::attachHost(host);
    platform::MachineConfig config;
    config.adapter = options.adapter;
    if (options.directory)
        config.directory = *options.directory;
    platform::resetMachine(config);
    try {
        try {
            runProgram();
        } catch (const platform::NumberedError& error) {
            // A failure that no trap caught ends the program with its report.
            platform::reportFailureAndExit(error);
        }
    } catch (const platform::ProgramExit& exit) {
        return exit.exitCode;
    }
    return 0;
}

} // namespace hostio
