#pragma once
// The rules that every output named on the command line obeys before the program runs: it may
// not be the picture file, the companion file, the key script or another output (links and
// hard links included), so that no run destroys a file the user did not name as an output.

#include "host/common/command_line.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hostio {

struct NamedOutput {
    std::string option; // "--wav"
    std::filesystem::path path;
};

// The output files of a command line, in the order they are checked. Every option that names
// an output file is listed here.
std::vector<NamedOutput> namedOutputs(const CommandLine& options);

// Nothing when the outputs may be written; else the one-line usage error (exit 2).
std::optional<std::string> checkOutputNames(const CommandLine& options);

} // namespace hostio
