// The scan's progress for front ends (declared with the program's entry).
#include "driver/program_run.h"

#include "sonify/sound_settings.h"
#include "sonify/tile_scanner.h"

#include <algorithm>
#include <cmath>

namespace {

// The passes of a counted loop from start to end by tiles of size, and which pass position
// belongs to (clamped to the loop).
int passes(float start, float end, float size) {
    if (!(size > 0) || !std::isfinite(start) || !std::isfinite(end))
        return 0;
    return static_cast<int>(std::floor(std::fabs(end - start) / size)) + 1;
}
int passOf(float position, float start, float end, float size, int count) {
    if (count == 0)
        return 0;
    float direction = end < start ? -1.0f : 1.0f;
    float pass = std::floor((position - start) * direction / size);
    return static_cast<int>(std::clamp(pass, 0.0f, float(count - 1)));
}

} // namespace

ScanProgress scanProgress() {
    const ScanPlan& p = scanPlan;
    int outerCount = passes(p.outerStart, p.outerEnd, p.outerTileSize);
    int innerCount = passes(p.innerStart, p.innerEnd, p.innerTileSize);
    ScanProgress progress;
    progress.tiles = outerCount * innerCount;
    if (progress.tiles == 0)
        return progress;
    int outer = passOf(tileTally.outerPos, p.outerStart, p.outerEnd, p.outerTileSize, outerCount);
    int inner = passOf(tileTally.innerPos, p.innerStart, p.innerEnd, p.innerTileSize, innerCount);
    progress.tile = outer * innerCount + inner + 1;
    return progress;
}
