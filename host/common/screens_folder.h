#pragma once
// The --screens folder: a numbered PNG of the emulated screen at each key wait and at exit.

#include "platform/display/display.h"

#include <filesystem>
#include <optional>

namespace hostio {

class ScreensFolder {
  public:
    // Creates the folder when one is given; throws HostFailure when it cannot.
    explicit ScreensFolder(std::optional<std::filesystem::path> directory);

    // Saves the screen as NNNN-<kind>.png, numbered in order from 0001; nothing when no folder
    // was given. Throws HostFailure when the file cannot be written.
    void save(const char* kind, const platform::Display& screen);

  private:
    std::optional<std::filesystem::path> directory_;
    int saved_ = 0;
};

} // namespace hostio
