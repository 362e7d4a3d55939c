#pragma once
// The pelundo3 command line. Options configure only the emulated machine and its outputs.

#include "platform/display/display.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hostio {

struct CommandLine {
    bool headless = false;
    std::optional<std::string> keysPath; // "-" is standard input
    std::optional<std::filesystem::path> wavPath;
    std::optional<std::filesystem::path> tonesPath;
    std::optional<std::filesystem::path> screensDir;
    platform::Adapter adapter = platform::Adapter::Vga;
    std::optional<std::filesystem::path> directory;
    bool help = false;
    bool version = false;
};

// Parses argv. On a bad option returns false with a one-line reason in error.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& options,
                      std::string& error);

// The --help text.
std::string usageText();

// A failure of the host, not of the program: reported as "pelundo3: <message>", exit 2.
struct HostFailure {
    std::string message;
};

} // namespace hostio
