#include "host/common/run_program.h"

#include "driver/program_run.h"
#include "host/common/failure_notice.h"

#include <iostream>

namespace hostio {

std::optional<NamedPicture> namedPictureOf(const CommandLine& options) {
    if (!options.picture)
        return std::nullopt;
    return NamedPicture(*options.picture);
}

int runProgramOn(platform::Host& host, const CommandLine& options, const NamedPicture* picture) {
    platform::MachineConfig config;
    config.adapter = options.adapter;
    if (options.directory)
        config.directory = *options.directory;
    if (picture)
        config.suppliedFile = picture->programFile(options.adapter);
    FailureContext context{options.adapter, options.directory.value_or(std::filesystem::path{})};
    // The user is told in English on standard error too, as the report shows on the emulated
    // screen, and what to do about the commonest ones.
    ProgramEnding ending = runProgramOnce(host, config, [&](const ProgramFailure& failure) {
        for (const std::string& line : failureNotices(failure, context))
            std::cerr << "pelundo3: " << line << '\n';
        std::cerr.flush();
    });
    // The report is a failure, whatever the program's own exit code says: a shell or a script
    // must not take it for success.
    if (ending.endedOnReport)
        return cli::exitFailure;
    // The exchanged picture is lost: the run did not do its work, whatever ended it.
    if (ending.finalSaveFailed)
        return cli::exitFailure;
    return ending.exitCode;
}

} // namespace hostio
