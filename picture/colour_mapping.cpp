/*
 * Turns each pixel into the number of the allowed colour that looks closest. Closeness is judged
 * in OKLab, while the error passed on to neighbouring pixels is measured in linear light, so each
 * candidate carries both forms. Pixels must be handled in row order, because a choice depends on
 * the errors left by those before it.
 */
#include "picture/colour_mapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace picture {

namespace {} // namespace

Lab toOklab(const LinearRgb& c) {
    // Each row of weights adds up to 1, so a grey gives three equal roots: 0.125 in all channels
    // gives a lightness of about 0.5 and axes near 0.
    float l = std::cbrt(0.4122214708f * c[0] + 0.5363325363f * c[1] + 0.0514459929f * c[2]);
    float m = std::cbrt(0.2119034982f * c[0] + 0.6806995451f * c[1] + 0.1073969566f * c[2]);
    float s = std::cbrt(0.0883024619f * c[0] + 0.2817188376f * c[1] + 0.6299787005f * c[2]);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

namespace {

// The square root is left out because it would not change which distance is least.
float distanceSquared(const Lab& a, const Lab& b) {
    float dl = a[0] - b[0];
    float da = a[1] - b[1];
    float db = a[2] - b[2];
    return dl * dl + da * da + db * db;
}

struct Candidate {
    int colourNumber;
    LinearRgb linear;
    Lab lab;
};

// The first candidate at the least distance, so equal colours resolve to the lowest number.
const Candidate& nearest(const std::vector<Candidate>& candidates, const LinearRgb& colour) {
    Lab lab = toOklab(colour);
    // The list must not be empty.
    const Candidate* best = &candidates.front();
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const Candidate& candidate : candidates) {
        float distance = distanceSquared(lab, candidate.lab);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &candidate;
        }
    }
    return *best;
}

} // namespace

float srgbToLinear(std::uint8_t value) {
    float v = value / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

LinearRgb toLinear(const Rgb& colour) {
    return {srgbToLinear(colour.r), srgbToLinear(colour.g), srgbToLinear(colour.b)};
}

std::vector<int> mapToColours(const LinearImage& image, const std::vector<Rgb>& palette,
                              const std::vector<int>& allowedColours, Dithering dithering) {
    // Sorted so that a tie goes to the lowest number whatever order the caller used.
    std::vector<int> allowed = allowedColours;
    std::sort(allowed.begin(), allowed.end());
    std::vector<Candidate> candidates;
    for (int number : allowed) {
        // A number outside the palette throws here, before any pixel is mapped.
        LinearRgb linear = toLinear(palette.at(std::size_t(number)));
        candidates.push_back({number, linear, toOklab(linear)});
    }
    std::vector<int> colours(image.pixels.size(), 0);
    if (candidates.empty() || image.width <= 0)
        return colours;

    const int width = image.width;
    // Errors carried to this row and the next, with one guard pixel at each end.
    std::vector<LinearRgb> thisRow(std::size_t(width) + 2, LinearRgb{});
    std::vector<LinearRgb> nextRow(std::size_t(width) + 2, LinearRgb{});
    for (int y = 0; y < image.height; ++y) {
        // Serpentine order: odd rows run right to left, so that errors do not drift one way.
        const bool leftToRight = y % 2 == 0;
        const int step = leftToRight ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int x = leftToRight ? i : width - 1 - i;
            const std::size_t index = std::size_t(y) * width + x;
            LinearRgb wanted = image.pixels[index];
            // The clamp limits the error a pixel can hand on, so it cannot pile up where no
            // allowed colour comes near.
            if (dithering == Dithering::FloydSteinberg)
                for (int c = 0; c < 3; ++c)
                    wanted[c] = std::clamp(wanted[c] + thisRow[x + 1][c], 0.0f, 1.0f);
            const Candidate& chosen = nearest(candidates, wanted);
            colours[index] = chosen.colourNumber;
            if (dithering != Dithering::FloydSteinberg)
                continue;
            for (int c = 0; c < 3; ++c) {
                float error = wanted[c] - chosen.linear[c];
                // The four shares add up to the whole error: 0.16 splits into 0.07, 0.03, 0.05 and
                // 0.01. Using step mirrors them on odd rows, so the largest goes to the pixel
                // visited next. Shares that land in a guard pixel are dropped.
                thisRow[x + 1 + step][c] += error * (7.0f / 16.0f);
                nextRow[x + 1 - step][c] += error * (3.0f / 16.0f);
                nextRow[x + 1][c] += error * (5.0f / 16.0f);
                nextRow[x + 1 + step][c] += error * (1.0f / 16.0f);
            }
        }
        // The errors gathered for the row below become current, and the used row must be cleared
        // or its old errors would be added again.
        std::swap(thisRow, nextRow);
        std::fill(nextRow.begin(), nextRow.end(), LinearRgb{});
    }
    return colours;
}

} // namespace picture
