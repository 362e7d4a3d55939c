#pragma once
// Placing a picture of square pixels on a mode's screen, which a 4:3 display shows whatever
// its pixel count (so 320x200 pixels are taller than wide): fitted whole with bands of colour 0
// around it, or filling the screen with the excess cropped. The picture is resampled in linear
// light: area averaging where it shrinks, linear interpolation where it grows.

#include "picture/colour_mapping.h"
#include "util/png_file.h"

namespace picture {

enum class Framing { Fit, Fill };

// The picture's part of the screen: its pixels and where its top-left lies. Pixels of the
// screen outside it are colour 0.
struct PlacedPicture {
    LinearImage image;
    int left = 0;
    int top = 0;
};

// A picture already of the screen's size is taken pixel for pixel, unresampled.
PlacedPicture placeOnScreen(const hostio::RgbaImage& picture, int screenWidth, int screenHeight,
                            Framing framing);

} // namespace picture
