#pragma once
// Folder host/common/: what it may include is in the table of docs/layout.md.
// Runs the program on a host: resets the machine, attaches the host, runs the main sequence
// and turns its endings into an exit status.

#include "host/common/command_line.h"
#include "host/common/named_picture.h"
#include "platform/base/host.h"

#include <optional>

namespace hostio {

// The user closed the window: the process ends at once with this status, cleanly.
struct HostQuit {
    int exitCode = 0;
};

// The picture named on the command line, read now (nothing when none was named). Throws
// HostFailure with one line when it cannot be read.
std::optional<NamedPicture> namedPictureOf(const CommandLine& options);

// Returns the exit status: 0 when the program ended as it ends, 1 when it ended on one of its
// failure reports (told in English on standard error, with what to do where that is known).
// picture: what the program opens as its picture file, else the directory's.
// HostFailure and HostQuit pass through to the caller, which reports them.
int runProgramOn(platform::Host& host, const CommandLine& options,
                 const NamedPicture* picture = nullptr);

} // namespace hostio
