/*
 * Asks for a display mode and derives from it the rows, columns and bytes that a snapshot of the
 * screen needs. The fields build on one another, so the order of the assignments matters.
 */
#include "driver/mode_geometry.h"

#include "platform/base/numbers.h"
#include "platform/console/console.h"

using platform::Extended;
using platform::storeSingle;

ModeGeometry modeGeometry;

float askDisplayMode() {
    // Starts on a refused value so that the loop asks at least once.
    float answer = 14;
    while (answer > 13 || answer == 5 || answer == 6 || answer == 12)
        answer = platform::promptNumber("Schermo N\xF8 (1..2, 7..11, 13): ");
    return answer;
}

void computeModeGeometry(float answer) {
    ModeGeometry& g = modeGeometry;
    storeSingle(g.modeNumber, answer);

    storeSingle(g.lastRow, 0);
    if (answer == 3)
        storeSingle(g.lastRow, 148);
    if (answer == 4)
        storeSingle(g.lastRow, 200);
    if (answer == 9 || answer == 10)
        storeSingle(g.lastRow, 150);
    if (answer == 11)
        storeSingle(g.lastRow, 280);
    // Until here lastRow holds only the excess over 199: mode 11 gives 280 + 199 = 479, mode 13
    // gives 0 + 199 = 199.
    storeSingle(g.lastRow, Extended(g.lastRow) + 199);

    // Each test sees the result of the one before.
    storeSingle(g.widthFactor, answer);
    if (g.widthFactor == 3)
        storeSingle(g.widthFactor, 2.25);
    if (g.widthFactor == 0 || g.widthFactor == 7 || g.widthFactor == 13)
        storeSingle(g.widthFactor, 1);
    // Mode 9 arrives here as 9 and becomes 2; mode 7 is already 1 and stays.
    if (g.widthFactor > 3)
        storeSingle(g.widthFactor, 2);

    storeSingle(g.lastColumn, 320 * Extended(g.widthFactor) - 1);
    // Rounds a partly filled byte up: last column 319 gives 327 / 8 = 40.875, so 40 bytes.
    storeSingle(g.rowBytes, platform::floorOf((Extended(g.lastColumn) + 8) / 8));

    storeSingle(g.depthFactor, 4);
    if (g.modeNumber == 13)
        storeSingle(g.depthFactor, 8);
    if (g.modeNumber == 1 || g.modeNumber == 9 || g.modeNumber == 10)
        storeSingle(g.depthFactor, 2);
    if (g.modeNumber == 2 || g.modeNumber == 11)
        storeSingle(g.depthFactor, 1);

    // Mode 13 needs 200 * 8 * 40 + 4 = 64004 bytes, mode 9 needs 350 * 2 * 80 + 4 = 56004.
    storeSingle(g.snapshotBytes,
                (Extended(g.lastRow) + 1) * Extended(g.depthFactor) * Extended(g.rowBytes) + 4);
}
