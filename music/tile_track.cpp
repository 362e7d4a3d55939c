#include "music/tile_track.h"

#include <algorithm>
#include <cstdio>

namespace music {

void TileTrack::tileBegins(double nowSeconds, const platform::TileInfo& tile) {
    tiles_.push_back(PlayedTile{tile, nowSeconds});
    awaitingRequest_ = true;
    awaitingStart_ = false;
}

void TileTrack::toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                              int errorNumber) {
    awaitingStart_ = false; // a request that sounded nothing keeps its request time
    if (!awaitingRequest_)
        return; // a rest or a stop of the scan, not a tile's tone
    awaitingRequest_ = false;
    PlayedTile& tile = tiles_.back();
    tile.startSeconds = timeSeconds;
    tile.frequencyHz = frequencyHz;
    tile.durationTicks = durationTicks;
    tile.toneRequested = true;
    awaitingStart_ = errorNumber == 0 && durationTicks != 0;
}

void TileTrack::speakerEvent(const platform::SpeakerEvent& event) {
    if (!awaitingStart_ || event.cancelLater)
        return;
    tiles_.back().startSeconds = event.timeSeconds; // the tone's start comes first
    awaitingStart_ = false;
}

const PlayedTile* TileTrack::tileAt(double timeSeconds) const {
    // A tile announced but not yet requested lies ahead of the music: its tone comes after
    // the one sounding now.
    auto end = tiles_.end();
    if (!tiles_.empty() && !tiles_.back().toneRequested)
        --end;
    auto after =
        std::upper_bound(tiles_.begin(), end, timeSeconds, [](double time, const PlayedTile& tile) {
            return time < tile.startSeconds;
        });
    return after == tiles_.begin() ? nullptr : &*(after - 1);
}

std::string TileTrack::text() const {
    std::string text;
    for (const PlayedTile& t : tiles_) {
        if (!t.toneRequested)
            continue;
        char line[160];
        std::snprintf(line, sizeof line, "%.6f %d %d %d %d %d %.9g\n", t.startSeconds, t.tile.x,
                      t.tile.y, t.tile.width, t.tile.height, t.frequencyHz,
                      static_cast<double>(t.durationTicks));
        text += line;
    }
    return text;
}

} // namespace music
