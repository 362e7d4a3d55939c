#pragma once
// Standard output as the transcript's destination: a write that fails there (a full disk, a
// closed descriptor) is told in one line and fails the run, as the careful command-line tools
// do when they close it; a reader that has gone ends the run by SIGPIPE instead (see
// interruption.h).

#include <optional>
#include <string>

namespace hostio {

// When the process was started with standard output closed, puts a descriptor there that
// refuses every write, so that no file opened later takes its number and receives what was
// meant for standard output.
void guardClosedStandardOutput();

// Notes the first failed write of standard output (errno's value).
void noteStandardOutputError(int error);

// Flushes std::cout: the one-line reason ("cannot write standard output: REASON") when a write
// of it failed during the run or fails now, else nothing.
std::optional<std::string> standardOutputFailure();

} // namespace hostio
