/*
 * Places the emulated screen in an output by computing two candidates: the largest 4:3 rectangle,
 * and the largest whole-number enlargement that comes close enough to 4:3. The second wins when it
 * is wide enough beside the first. Either one is then centred.
 */
#include "host/common/screen_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hostio {

namespace {

constexpr double displayAspect = 4.0 / 3.0;
constexpr double aspectTolerance = 0.01;
constexpr double wholeFactorMinimumShare = 0.9; // of the largest 4:3 width

ScreenRect centred(int width, int height, int outputWidth, int outputHeight) {
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

} // namespace

ScreenRect fitScreen(int screenWidth, int screenHeight, int outputWidth, int outputHeight) {
    // Any size of zero or less gives an empty rectangle, which also keeps the divisions below from
    // a zero divisor.
    if (screenWidth <= 0 || screenHeight <= 0 || outputWidth <= 0 || outputHeight <= 0)
        return {};

    // The largest 4:3 rectangle in the output.
    int fullWidth = outputWidth;
    int fullHeight = static_cast<int>(std::lround(outputWidth / displayAspect));
    if (fullHeight > outputHeight) {
        fullHeight = outputHeight;
        fullWidth =
            std::min(outputWidth, static_cast<int>(std::lround(outputHeight * displayAspect)));
    }
    fullWidth = std::max(fullWidth, 1);
    fullHeight = std::max(fullHeight, 1);

    // The largest whole-number factors per axis that give 4:3.
    int bestX = 0;
    int bestY = 0;
    for (int factorX = 1; factorX * screenWidth <= outputWidth; ++factorX) {
        // The vertical factor that would give exactly 4:3; the whole numbers on both sides are
        // tried. For 320x200 it is 1.2 times factorX, so factorX 5 gives 6, and 1600x1200 fits a
        // 1920x1200 output at x 160.
        double wantedY = factorX * screenWidth / (displayAspect * screenHeight);
        for (int factorY :
             {static_cast<int>(std::floor(wantedY)), static_cast<int>(std::ceil(wantedY))}) {
            if (factorY < 1 || factorY * screenHeight > outputHeight)
                continue;
            double aspect = static_cast<double>(factorX * screenWidth) / (factorY * screenHeight);
            if (std::abs(aspect / displayAspect - 1.0) > aspectTolerance)
                continue;
            // Compares areas in 64 bits; being strict, it ignores the repeat when floor and ceil
            // agree.
            if (static_cast<std::int64_t>(factorX) * factorY >
                static_cast<std::int64_t>(bestX) * bestY) {
                bestX = factorX;
                bestY = factorY;
            }
        }
    }
    // 640x480 in 800x600 allows only factor 1, and 640 is below 720, so the full 800x600 is used.
    if (bestX > 0 && bestX * screenWidth >= wholeFactorMinimumShare * fullWidth)
        return centred(bestX * screenWidth, bestY * screenHeight, outputWidth, outputHeight);
    return centred(fullWidth, fullHeight, outputWidth, outputHeight);
}

} // namespace hostio
