#include "picture/music_halftone.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace picture {

namespace {

// A colour at full brightness (its largest channel 1), in OKLab: its hue and saturation.
Lab hueOf(const LinearRgb& colour) {
    float peak = std::max({colour[0], colour[1], colour[2]});
    if (peak <= 0)
        return toOklab({1, 1, 1});
    return toOklab({colour[0] / peak, colour[1] / peak, colour[2] / peak});
}

// The colour of onColours whose hue lies nearest, the first of equals.
int nearestHue(const LinearRgb& colour, const std::vector<Rgb>& palette,
               const std::vector<int>& onColours) {
    const Lab wanted = hueOf(colour);
    int best = onColours.front();
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int candidate : onColours) {
        const Rgb& c = palette[std::size_t(candidate)];
        Lab lab = hueOf(toLinear(c));
        float distance = 0;
        for (int k = 0; k < 3; ++k)
            distance += (lab[k] - wanted[k]) * (lab[k] - wanted[k]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

} // namespace

std::vector<int> musicColours(const std::vector<int>& allowed) {
    std::vector<int> colours;
    for (int colour : allowed)
        if (colour >= 1 && colour <= 7)
            colours.push_back(colour);
    if (colours.empty())
        for (int colour : allowed)
            if (colour != 0)
                colours.push_back(colour);
    return colours;
}

std::vector<int> musicHalftone(const LinearImage& screen, const std::vector<Rgb>& palette,
                               const std::vector<int>& onColours) {
    const int width = screen.width, height = screen.height;
    std::vector<int> out(std::size_t(width) * height, 0);
    if (onColours.empty())
        return out;
    for (int top = 0; top < height; top += halftoneCellHeight)
        for (int left = 0; left < width; left += halftoneCellWidth) {
            const int right = std::min(left + halftoneCellWidth, width);
            const int bottom = std::min(top + halftoneCellHeight, height);
            // The cell's walk: column by column, down the first, up the next.
            std::vector<std::size_t> walk;
            LinearRgb sum{0, 0, 0};
            float lightness = 0;
            for (int x = left; x < right; ++x)
                for (int i = 0; i < bottom - top; ++i) {
                    int y = (x - left) % 2 == 0 ? top + i : bottom - 1 - i;
                    std::size_t at = std::size_t(y) * width + x;
                    walk.push_back(at);
                    const LinearRgb& c = screen.pixels[at];
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[k];
                    lightness += std::clamp(toOklab(c)[0], 0.0f, 1.0f);
                }
            // At least one pixel: a tile of colour 0 alone would sound its long low note.
            const auto lit =
                std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(lightness)));
            // The cell's hue picks its colour, whatever its lightness (that is the count's); a
            // black cell's one pixel takes the lowest colour, whose changes are the shortest.
            bool black = std::max({sum[0], sum[1], sum[2]}) <= 0;
            int colour = black ? onColours.front() : nearestHue(sum, palette, onColours);
            for (std::size_t i = 0; i < std::min(lit, walk.size()); ++i)
                out[walk[i]] = colour;
        }
    return out;
}

} // namespace picture
