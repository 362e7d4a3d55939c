#pragma once
// The pelundo3 command line. Options configure only the emulated machine and its outputs.
// Every option is one entry of the table in command_line.cpp (docs/command-line.md).

#include "host/common/key_script.h"
#include "host/common/music_outputs.h"
#include "host/common/recording_host.h"
#include "platform/display/display.h"
#include "util/host_failure.h"
#include "util/options.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hostio {

struct CommandLine {
    bool headless = false;
    std::optional<std::string> keysPath; // "-" is standard input
    KeyScript answers;                   // --answers, as keys (key_script_player.h)
    bool answersGiven = false;
    std::optional<std::filesystem::path> wavPath;
    std::optional<std::filesystem::path> tonesPath;
    std::optional<std::filesystem::path> screensDir;
    MusicOutputPaths music; // --midi, --audio, --roll, --tiles
    platform::Adapter adapter = platform::Adapter::Vga;
    std::optional<std::filesystem::path> directory;
    bool strict = false; // exit 1 when the program ended on a failure report
};

// The recordings the options name, for a front end's RecordingHost.
RecordingOutputs recordingOutputs(const CommandLine& options);

// The option table, bound to options.
cli::Parser commandLineParser(CommandLine& options);

// Parses the arguments into options. Returns the exit status to end with at once (after
// --help, --version or a usage error, written to out or err), or nothing when the program runs.
std::optional<int> parseCommandLine(const std::vector<std::string>& args, CommandLine& options,
                                    std::ostream& out, std::ostream& err);

} // namespace hostio
