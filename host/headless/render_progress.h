#pragma once
// Progress of a headless render on standard error, for a user watching a terminal: the tile
// being rendered of the plan's count and the music time rendered, rewritten in place at most
// a few times a second, and a last line at the end. Silent when it is off.

#include "platform/base/host_types.h"

#include <chrono>

namespace hostio {

class RenderProgress {
  public:
    explicit RenderProgress(bool enabled) : enabled_(enabled) {}
    void tileBegins(const platform::TileInfo& tile, double musicSeconds);
    // The render ends with endSeconds of music; ends the progress line.
    void end(double endSeconds);

  private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastShown_{};
};

// True when standard error is a terminal (progress is shown only there).
bool standardErrorIsTerminal();

} // namespace hostio
