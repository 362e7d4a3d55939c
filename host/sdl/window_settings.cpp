/*
 * Turns the window's settings into name=value lines and back, and finds, reads and writes their
 * file. Loading never reports an error: whatever cannot be read or understood leaves the defaults
 * in place. Saving reports its failures through a reason.
 */
#include "host/sdl/window_settings.h"

#include "util/bounded_read.h"
#include "util/host_failure.h"
#include "util/output_file.h"

#include <cstdlib>
#include <sstream>
#include <system_error>
#include <vector>

namespace hostio {

namespace {

// Far more than the file ever holds: a larger one is not ours and is not read.
constexpr std::size_t settingsLimitBytes = 4096;

// Only an absolute path counts; an empty or relative value is treated as unset.
bool setIn(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '/';
}

} // namespace

std::optional<std::filesystem::path> windowSettingsPath() {
    if (setIn("XDG_CONFIG_HOME"))
        return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "pelundo3" / "window.conf";
    if (setIn("HOME"))
        return std::filesystem::path(std::getenv("HOME")) / ".config" / "pelundo3" / "window.conf";
    return std::nullopt;
}

WindowSettings parseWindowSettings(const std::string& text) {
    WindowSettings settings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first equals sign; spaces are not trimmed, so "volume = 5" is ignored. If
        // a name is repeated, its last valid line wins.
        auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        // At most two characters, all digits, so std::stoi cannot throw. "07" gives 7, "-1" fails
        // here, and "11" passes but is dropped by the limit of 10.
        if (name == "volume" && value.size() <= 2 && !value.empty() &&
            value.find_first_not_of("0123456789") == std::string::npos) {
            int volume = std::stoi(value);
            if (volume <= 10)
                settings.volume = volume;
        } else if (name == "muted" && (value == "0" || value == "1")) {
            settings.muted = value == "1";
        }
    }
    return settings;
}

std::string formatWindowSettings(const WindowSettings& settings) {
    return "volume=" + std::to_string(settings.volume) + "\nmuted=" + (settings.muted ? "1" : "0") +
           "\n";
}

WindowSettings loadWindowSettings(const std::filesystem::path& path) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (readBounded(path.string(), settingsLimitBytes, bytes, error) != ReadOutcome::Read)
        return {};
    return parseWindowSettings(std::string(bytes.begin(), bytes.end()));
}

bool saveWindowSettings(const std::filesystem::path& path, const WindowSettings& settings,
                        std::string& reason) {
    std::error_code error;
    // A folder that already exists is no error. The error_code form reports failure without
    // throwing.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        reason = "cannot make " + path.parent_path().string() + ": " + error.message();
        return false;
    }
    // A HostFailure thrown while the file is handled becomes a reason and false, like a failed
    // write or commit.
    try {
        OutputFile out("the window's settings", path);
        std::string text = formatWindowSettings(settings);
        if (!out.write(text.data(), text.size()) || !out.commit()) {
            reason = "cannot write " + path.string();
            return false;
        }
    } catch (const HostFailure& failure) {
        reason = failure.message;
        return false;
    }
    return true;
}

} // namespace hostio
