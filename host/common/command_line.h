#pragma once
// The pelundo3 command line. Options configure only the emulated machine and its outputs.
// Every option is one entry of the table in command_line.cpp (docs/command-line.md).

#include "host/common/key_script.h"
#include "host/common/music_outputs.h"
#include "platform/display/display.h"
#include "util/host_failure.h"
#include "util/options.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace hostio {

// --video FILE (.mp4, .webm or .mkv) and how the frame is drawn.
struct VideoOutput {
    std::optional<std::filesystem::path> path;
    int scale = 5;          // --video-scale: the frame is scale x 320x240 pixels
    bool tileFrame = false; // --video-frame: the frame around the tile being played
    bool titleCard = false; // --video-title: a card with the picture's name first
};

struct CommandLine {
    bool headless = false;
    // PICTURE: what the program opens as its picture file (named_picture.h).
    std::optional<std::filesystem::path> picture;
    std::optional<std::string> keysPath; // "-" is standard input
    KeyScript answers;                   // --answers, as keys (key_script_player.h)
    std::optional<std::filesystem::path> wavPath;
    std::optional<std::filesystem::path> tonesPath;
    std::optional<std::filesystem::path> screensDir;
    MusicOutputPaths music; // --midi, --audio, --roll, --tiles
    VideoOutput video;      // --video and its settings
    platform::Adapter adapter = platform::Adapter::Vga;
    std::optional<std::filesystem::path> directory;
    bool strict = false; // accepted: a run that ends on a failure report exits 1 anyway
};

// The option table, bound to options.
cli::Parser commandLineParser(CommandLine& options);

// Parses the arguments into options. Returns the exit status to end with at once (after
// --help, --version or a usage error, written to out or err), or nothing when the program runs.
std::optional<int> parseCommandLine(const std::vector<std::string>& args, CommandLine& options,
                                    std::ostream& out, std::ostream& err);

} // namespace hostio
