#pragma once
// Which tile of how many the scan is at, read from the scan's plan and working values, for the
// page's progress line. Meaningful while the scan runs.

namespace hostio {

struct TileProgress {
    int tile = 0; // 1-based
    int tiles = 0;
};

TileProgress currentTileProgress();

} // namespace hostio
