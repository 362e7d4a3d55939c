#pragma once
// Mapping a linear-light picture to colour numbers of a palette: nearest colour by distance
// in the OKLab space (perceptually even), with Floyd-Steinberg error diffusion in linear light,
// so that a dithered area keeps the brightness of the original.

#include "picture/tool_modes.h"

#include <array>
#include <vector>

namespace picture {

using LinearRgb = std::array<float, 3>; // 0..1, linear light

struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<LinearRgb> pixels; // row by row
};

float srgbToLinear(std::uint8_t value);

// Linear sRGB in the OKLab space: lightness (0 black, 1 white) and two opponent axes.
using Lab = std::array<float, 3>;
Lab toOklab(const LinearRgb& colour);
LinearRgb toLinear(const Rgb& colour);

enum class Dithering { FloydSteinberg, None };

// The colour number for each pixel, chosen among allowedColours (colour numbers into palette).
// A colour that is exactly in the palette maps to the first colour number showing it.
std::vector<int> mapToColours(const LinearImage& image, const std::vector<Rgb>& palette,
                              const std::vector<int>& allowedColours, Dithering dithering);

} // namespace picture
