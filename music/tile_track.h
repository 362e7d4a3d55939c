#pragma once
// The tiles of the scan against the music: each tile announced by the scanner, paired with the
// tone the program then requested for it and the time that tone began.

#include "platform/base/host_types.h"

#include <string>
#include <vector>

namespace music {

struct PlayedTile {
    platform::TileInfo tile;
    // When the tile's tone began to sound; for a request that sounded nothing (a failure, a
    // stop, a length of no timer period), the time of the request. Until its tone is requested:
    // the time the tile was announced.
    double startSeconds = 0;
    int frequencyHz = 0;     // as requested
    float durationTicks = 0; // as requested
    bool toneRequested = false;
};

class TileTrack {
  public:
    void tileBegins(double nowSeconds, const platform::TileInfo& tile);
    void toneRequested(double timeSeconds, int frequencyHz, float durationTicks, int errorNumber);
    void speakerEvent(const platform::SpeakerEvent& event);

    const std::vector<PlayedTile>& tiles() const { return tiles_; }
    // The last tile whose tone has been requested and has begun by timeSeconds; nullptr
    // before the first.
    const PlayedTile* tileAt(double timeSeconds) const;

    // One line per tile whose tone was requested: start time (%.6f), x, y, width, height,
    // frequency as requested, duration as requested (%.9g).
    std::string text() const;

  private:
    std::vector<PlayedTile> tiles_;
    bool awaitingRequest_ = false;
    bool awaitingStart_ = false;
};

} // namespace music
