#pragma once
// What the window keeps between runs: the volume and whether it is muted, in a small text
// file in the user's config folder ($XDG_CONFIG_HOME/pelundo3/window.conf, or
// ~/.config/pelundo3/window.conf). A missing or unreadable file gives the defaults; lines it
// does not know, and values out of range, are ignored.

#include <filesystem>
#include <optional>
#include <string>

namespace hostio {

struct WindowSettings {
    int volume = 10; // 0 to 10 (SdlAudioOutput::volumeSteps)
    bool muted = false;

    bool operator==(const WindowSettings&) const = default;
};

// Where the settings live; nothing when neither XDG_CONFIG_HOME nor HOME names a folder.
std::optional<std::filesystem::path> windowSettingsPath();

WindowSettings parseWindowSettings(const std::string& text);
std::string formatWindowSettings(const WindowSettings& settings);

WindowSettings loadWindowSettings(const std::filesystem::path& path);
// Writes the file whole (its folder made when missing). False with the reason when it cannot.
bool saveWindowSettings(const std::filesystem::path& path, const WindowSettings& settings,
                        std::string& reason);

} // namespace hostio
