/*
 * Lists the screen's pixel indices in the order a scan visits them: strip by strip, tile by tile
 * along the strip, then back and forth across the lines of each tile. The answers choose which
 * axis the strips follow and which corner the scan starts from; one set of nested loops serves
 * every combination by working in outer and inner coordinates.
 */
#include "compose/tile_walk.h"

namespace compose {
namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

// A counted loop as the scanner runs it: from start to limit by step, the test before each
// pass (below the limit for a positive step, above it for a negative one).
template <typename Body> void countedLoop(int start, int limit, int step, Body body) {
    // The limit itself is included. A step of 0, which sign gives when a screen side is one pixel
    // and start equals limit, makes one pass instead of looping forever.
    for (int v = start; step < 0 ? v >= limit : v <= limit; v += step) {
        body(v);
        if (step == 0)
            break;
    }
}

} // namespace

TileWalk::TileWalk(int screenWidth, int screenHeight, WalkAnswers answers)
    : width_(screenWidth), height_(screenHeight), tileRows_(answers.tileHeight == 'A' ? 10 : 5) {
    const int lastRow = height_ - 1;
    const int lastColumn = width_ - 1;
    const bool fromBottom = answers.verticalStart == 'B';
    const bool fromRight = answers.horizontalStart == 'D';
    const int rowStart = fromBottom ? lastRow : 0, rowEnd = fromBottom ? 0 : lastRow;
    const int columnStart = fromRight ? lastColumn : 0, columnEnd = fromRight ? 0 : lastColumn;
    const bool rows = answers.scanOrder == 'R';
    const int outerStart = rows ? rowStart : columnStart, outerEnd = rows ? rowEnd : columnEnd;
    const int innerStart = rows ? columnStart : rowStart, innerEnd = rows ? columnEnd : rowEnd;
    const int outerSize = rows ? tileRows_ : 8, innerSize = rows ? 8 : tileRows_;
    const int outerDir = sign(outerEnd - outerStart), innerDir = sign(innerEnd - innerStart);

    // Tiles may overhang the screen's edge; their outside pixels stay in the walk as -1, so later
    // pixels keep their place.
    auto index = [&](int x, int y) {
        return x < 0 || y < 0 || x >= width_ || y >= height_ ? -1 : y * width_ + x;
    };
    int strips = 0;
    countedLoop(outerStart, outerEnd, outerDir * outerSize, [&](int outerPos) {
        ++strips;
        countedLoop(innerStart, innerEnd, innerDir * innerSize, [&](int innerPos) {
            int walkSign = 1;
            countedLoop(innerPos, innerPos + (innerSize - 1) * innerDir, innerDir,
                        [&](int lineInner) {
                            countedLoop(outerPos, outerPos + (outerSize - 1) * outerDir, outerDir,
                                        [&](int walkOuter) {
                                            // Odd lines are mirrored within the tile: with
                                            // outerPos 10, outerDir -1 and outerSize 5, walkOuter
                                            // 10 to 6 becomes 6 to 10.
                                            const int pixelOuter =
                                                walkSign >= 0 ? walkOuter
                                                              : (outerSize - 1) * outerDir +
                                                                    (2 * outerPos - walkOuter);
                                            pixels_.push_back(rows ? index(lineInner, pixelOuter)
                                                                   : index(pixelOuter, lineInner));
                                        });
                            walkSign = -walkSign;
                        });
        });
    });
    // The inner bounds don't depend on outerPos, so strips hold equally many tiles.
    if (strips > 0)
        tilesPerStrip_ = tileCount() / strips;
}

} // namespace compose
