/*
 * Turns a picture into linear-light pixels laid out for a mode's screen. placeOnScreen chooses the
 * source span and the output rectangle, and resample then works in two passes, across and then
 * down. Both passes follow lists of weighted source pixels that tapsFor prepares, one per output
 * column or row. Values leave sRGB in linearPixel before anything is averaged, so the passes mix
 * amounts of light, and the result stays linear for the caller.
 */
#include "picture/screen_fitting.h"

#include <algorithm>
#include <cmath>

namespace picture {

namespace {

// The source pixels that make one output sample, and their weights (summing to 1).
struct Tap {
    int first = 0;
    std::vector<float> weights;
};

// Output sample j covers the source span [start + j * scale, start + (j + 1) * scale).
// Shrinking (scale >= 1): each source pixel weighs by how much of the span it covers.
// Growing: linear interpolation between the two source pixels around the span's centre.
std::vector<Tap> tapsFor(double start, double length, int outputCount, int sourceCount) {
    std::vector<Tap> taps(static_cast<std::size_t>(outputCount));
    const double scale = length / outputCount;
    for (int j = 0; j < outputCount; ++j) {
        Tap& tap = taps[std::size_t(j)];
        // Shrinking 480 rows to 200 gives a scale of 2.4. Sample 1 then covers 2.4 to 4.8 and
        // takes rows 2, 3 and 4 by 0.6, 1 and 0.8, which become weights of about 0.25, 0.42 and
        // 0.33.
        if (scale >= 1.0) {
            double from = start + j * scale;
            double to = from + scale;
            int first = std::clamp(int(std::floor(from)), 0, sourceCount - 1);
            // The span's end is exclusive, so one that ends exactly on a pixel edge must not pull
            // in the next pixel: for 2.0 to 4.0 the last pixel is 3.
            int last = std::clamp(int(std::ceil(to)) - 1, first, sourceCount - 1);
            tap.first = first;
            double total = 0;
            for (int k = first; k <= last; ++k) {
                double covered = std::min(to, double(k + 1)) - std::max(from, double(k));
                tap.weights.push_back(float(std::max(covered, 0.0)));
                total += std::max(covered, 0.0);
            }
            // Dividing by the coverage actually found, not by the scale, keeps the sum at 1 when
            // the clamps cut a span at the picture's edge; with no coverage at all the pixels
            // share equally.
            for (float& w : tap.weights)
                w = total > 0 ? float(w / total) : 1.0f / tap.weights.size();
        } else {
            // The final 0.5 turns a position measured from pixel edges into one measured from
            // pixel centres. Growing 320 to 640, sample 1 lands at 0.25 and takes 0.75 of pixel 0
            // and 0.25 of pixel 1, while sample 0 would land at -0.25 and is held at 0.
            double centre = std::clamp(start + (j + 0.5) * scale - 0.5, 0.0, sourceCount - 1.0);
            // Stopping at the last but one pixel keeps a right-hand neighbour available: at the
            // far edge the fraction becomes 1 and the last pixel gets the full weight. A source of
            // one pixel gets a single tap of weight 1.
            int first = std::min(int(std::floor(centre)), std::max(sourceCount - 2, 0));
            double fraction = centre - first;
            tap.first = first;
            tap.weights.push_back(float(1.0 - fraction));
            if (first + 1 < sourceCount)
                tap.weights.push_back(float(fraction));
        }
    }
    return taps;
}

// Linear light with alpha applied: transparent parts of a picture show as black.
struct LinearTable {
    float values[256];
    LinearTable() {
        for (int v = 0; v < 256; ++v)
            values[v] = srgbToLinear(std::uint8_t(v));
    }
};

// Red is in the lowest byte and alpha in the highest. Alpha is already a linear share, so it
// scales the light after the table lookup and does not go through the table itself.
LinearRgb linearPixel(std::uint32_t rgba, const LinearTable& table) {
    float alpha = float((rgba >> 24) & 0xFF) / 255.0f;
    return {table.values[rgba & 0xFF] * alpha, table.values[(rgba >> 8) & 0xFF] * alpha,
            table.values[(rgba >> 16) & 0xFF] * alpha};
}

// Resamples the source span (x, y, w, h in source pixels) to outputWidth x outputHeight.
LinearImage resample(const hostio::RgbaImage& picture, double x, double y, double w, double h,
                     int outputWidth, int outputHeight) {
    static const LinearTable table;
    // Each axis picks its own method, so a picture may be averaged across and interpolated down in
    // the same call.
    std::vector<Tap> across = tapsFor(x, w, outputWidth, picture.width);
    std::vector<Tap> down = tapsFor(y, h, outputHeight, picture.height);
    // Horizontal pass, one source row at a time, only over the rows the vertical pass reads.
    int firstRow = down.front().first;
    // Taps move only forward through the source, so the first and last ones bound every row
    // needed. Both outputs must be at least 1, or there would be no front or back tap to ask.
    int lastRow = down.back().first + int(down.back().weights.size()) - 1;
    // Holds only the rows from firstRow on, already at output width; both passes subtract firstRow
    // to index it.
    std::vector<LinearRgb> rows(std::size_t(lastRow - firstRow + 1) * outputWidth);
    std::vector<LinearRgb> sourceRow(std::size_t(picture.width));
    for (int sy = firstRow; sy <= lastRow; ++sy) {
        for (int sx = 0; sx < picture.width; ++sx)
            sourceRow[sx] =
                linearPixel(picture.pixels[std::size_t(sy) * picture.width + sx], table);
        for (int ox = 0; ox < outputWidth; ++ox) {
            const Tap& tap = across[std::size_t(ox)];
            LinearRgb sum{};
            for (std::size_t k = 0; k < tap.weights.size(); ++k)
                for (int c = 0; c < 3; ++c)
                    sum[c] += tap.weights[k] * sourceRow[tap.first + k][c];
            rows[std::size_t(sy - firstRow) * outputWidth + ox] = sum;
        }
    }
    LinearImage image{outputWidth, outputHeight, {}};
    image.pixels.resize(std::size_t(outputWidth) * outputHeight);
    for (int oy = 0; oy < outputHeight; ++oy) {
        const Tap& tap = down[std::size_t(oy)];
        for (int ox = 0; ox < outputWidth; ++ox) {
            LinearRgb sum{};
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const LinearRgb& p =
                    rows[std::size_t(tap.first + int(k) - firstRow) * outputWidth + ox];
                for (int c = 0; c < 3; ++c)
                    sum[c] += tap.weights[k] * p[c];
            }
            // Rounded float weights can add up to slightly more than 1, which would push a full
            // white just out of range.
            for (int c = 0; c < 3; ++c)
                sum[c] = std::clamp(sum[c], 0.0f, 1.0f);
            image.pixels[std::size_t(oy) * outputWidth + ox] = sum;
        }
    }
    return image;
}

} // namespace

PlacedPicture placeOnScreen(const hostio::RgbaImage& picture, int screenWidth, int screenHeight,
                            Framing framing) {
    PlacedPicture placed;
    // An exact match ignores the framing and the pixel shape: a 320x200 picture covers a 320x200
    // screen completely, with left and top staying 0.
    if (picture.width == screenWidth && picture.height == screenHeight) {
        static const LinearTable table;
        placed.image = {screenWidth, screenHeight, {}};
        for (std::uint32_t rgba : picture.pixels)
            placed.image.pixels.push_back(linearPixel(rgba, table));
        return placed;
    }
    // On a 320x200 screen the pixel aspect comes to 4/3 * 200 / 320, about 0.83, so a pixel there
    // looks narrower than it is tall.
    const double displayAspect = 4.0 / 3.0;
    // How wide a pixel of the mode looks against its height on the 4:3 display.
    const double pixelAspect = displayAspect * screenHeight / screenWidth;
    const double pictureAspect = double(picture.width) / picture.height;
    // Cuts the picture to a centred 4:3 part and stretches that over the whole screen, which needs
    // no pixel aspect since the screen itself is shown at 4:3. A 1920x1080 picture keeps 1440
    // columns and loses 240 on each side.
    if (framing == Framing::Fill) {
        double w = picture.width;
        double h = picture.height;
        if (pictureAspect > displayAspect)
            w = h * displayAspect;
        else
            h = w / displayAspect;
        placed.image = resample(picture, (picture.width - w) / 2, (picture.height - h) / 2, w, h,
                                screenWidth, screenHeight);
        return placed;
    }
    int width = screenWidth;
    // Tries the full width first. On 320x200 a 1920x1080 picture gets 150 rows, leaving bands of
    // 25 above and below; a square one would need 267, so it takes all 200 rows and 240 columns
    // instead, with 40 free on each side.
    int height = int(std::lround(screenWidth * pixelAspect / pictureAspect));
    if (height > screenHeight) {
        height = screenHeight;
        width = int(std::lround(screenHeight * pictureAspect / pixelAspect));
    }
    // A very long or very tall picture can round to 0 in one direction, and resample needs at
    // least one row and column.
    width = std::clamp(width, 1, screenWidth);
    height = std::clamp(height, 1, screenHeight);
    placed.left = (screenWidth - width) / 2;
    placed.top = (screenHeight - height) / 2;
    placed.image = resample(picture, 0, 0, picture.width, picture.height, width, height);
    return placed;
}

} // namespace picture
