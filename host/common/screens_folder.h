#pragma once
// The --screens folder: a numbered PNG of the emulated screen at each key wait and at exit.

#include "platform/display/display.h"

#include <filesystem>
#include <optional>

namespace hostio {

class ScreensFolder {
  public:
    // Creates the folder when one is given; throws HostFailure when it cannot, or when the user
    // may not write into it.
    explicit ScreensFolder(std::optional<std::filesystem::path> directory);

    // Saves the screen as NNNN-<kind>.png, numbered in order from 0001; nothing when no folder
    // was given. When a screen cannot be written (a full disk), the screens are abandoned with
    // one warning and the run goes on.
    void save(const char* kind, const platform::Display& screen);

  private:
    std::optional<std::filesystem::path> directory_;
    int saved_ = 0;
};

} // namespace hostio
