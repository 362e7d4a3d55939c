/*
 * Counts the tiles of the scan in advance and turns the scanner's position into a screen rectangle
 * for the front end. beginTileAnnouncements must run after the scan plan is derived and before the
 * first tile, because it computes the total and restarts the numbering. Each announceTile then
 * adds one to the shared counter and sends the rectangle with the current playback controls.
 */
#include "sonify/tile_announcement.h"

#include "platform/base/attached_host.h"
#include "platform/base/numbers.h"
#include "sonify/playback_controls.h"
#include "sonify/sound_settings.h"

#include <cmath>

using platform::Extended;

namespace {

int announcedTiles = 0;
int planTiles = 0;

// Passes of a counted loop from start to limit by step, with the loop's own single-precision
// limit, step and advance; 0 when it would not end (a zero step) or does not fit an int.
int loopPasses(Extended start, Extended limit, Extended step) {
    // Keeps each count below 2^24, so the product of two counts fits easily in 64 bits.
    constexpr int mostPasses = 1 << 24;
    const float keptLimit = static_cast<float>(limit);
    const float keptStep = static_cast<float>(step);
    float variable = static_cast<float>(start);
    if (keptStep == 0 || !std::isfinite(keptLimit) || !std::isfinite(variable))
        return 0;
    int passes = 0;
    // From 0 to 199 by 10 the passes are 0, 10 ... 190, so 20; from 199 to 0 by -10 they are 199
    // ... 9, also 20.
    while (keptStep < 0 ? variable >= keptLimit : variable <= keptLimit) {
        if (++passes >= mostPasses)
            return 0;
        float next = static_cast<float>(Extended(variable) + keptStep);
        // A step too small to change the rounded single would repeat the same value for ever.
        if (next == variable)
            return 0;
        variable = next;
    }
    return passes;
}

Extended directionOf(float start, float end) {
    Extended difference = Extended(end) - start;
    return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}

// A tile spans size pixels from origin along direction; the lowest coordinate it covers.
int lowestCovered(float origin, float size, Extended direction) {
    // Origin 199, size 10, direction -1: far is 190 and the result 190. Origin 10, direction 1:
    // far is 19 and the result 10.
    Extended far = Extended(origin) + (Extended(size) - 1) * direction;
    return static_cast<int>(std::lround(std::fmin(origin, far)));
}

} // namespace

void beginTileAnnouncements() {
    const ScanPlan& p = scanPlan;
    const Extended outerDirection = directionOf(p.outerStart, p.outerEnd);
    const Extended innerDirection = directionOf(p.innerStart, p.innerEnd);
    const long long strips = loopPasses(p.outerStart, p.outerEnd, outerDirection * p.outerTileSize);
    const long long tilesPerStrip =
        loopPasses(p.innerStart, p.innerEnd, innerDirection * p.innerTileSize);
    const long long tiles = strips * tilesPerStrip;
    // A total above 2^30 is announced as 0, like one that could not be counted.
    planTiles = tiles <= (1 << 30) ? static_cast<int>(tiles) : 0;
    announcedTiles = 0;
}

void announceTile(float outerPos, float innerPos) {
    const ScanPlan& p = scanPlan;
    const bool rows = soundSettings.scanOrder == "R";
    const int outerLow =
        lowestCovered(outerPos, p.outerTileSize, directionOf(p.outerStart, p.outerEnd));
    const int innerLow =
        lowestCovered(innerPos, p.innerTileSize, directionOf(p.innerStart, p.innerEnd));
    const int outerSize = static_cast<int>(std::lround(p.outerTileSize));
    const int innerSize = static_cast<int>(std::lround(p.innerTileSize));

    platform::TileInfo tile;
    tile.number = ++announcedTiles;
    tile.count = planTiles;
    tile.x = rows ? innerLow : outerLow;
    tile.y = rows ? outerLow : innerLow;
    tile.width = rows ? innerSize : outerSize;
    tile.height = rows ? outerSize : innerSize;
    // Read as the tile begins, so a key handled at the end of the previous tile already shows
    // here.
    tile.durationFactor = playbackControls.durationFactor;
    tile.octave = static_cast<int>(std::lround(playbackControls.octave));
    platform::announceTile(tile);
}
