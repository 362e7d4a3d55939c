#pragma once
// Folder host/common/: what it may include is in the table of docs/layout.md.
// Runs the program on a host: resets the machine, attaches the host, runs the main sequence
// and turns its endings into an exit status.

#include "host/common/command_line.h"
#include "platform/base/host.h"

namespace hostio {

// The user closed the window: the process ends at once with this status, cleanly.
struct HostQuit {
    int exitCode = 0;
};

// Returns the program's exit code: 0 for every ending of the program, except 1 with --strict
// when it ended on a failure report (told in one English line on standard error in any case).
// HostFailure and HostQuit pass through to the caller, which reports them.
int runProgramOn(platform::Host& host, const CommandLine& options);

} // namespace hostio
