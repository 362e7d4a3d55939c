#pragma once
// Our own sample picture, drawn entirely by this code and the same on every run: a landscape
// with large calm areas (sky, a lake, a meadow) and busy detail (a town, a forest, a band of
// furrows and hedges), so that its music has both quiet and lively passages.

#include "util/png_file.h"

namespace picture {

inline constexpr int samplePictureWidth = 640;
inline constexpr int samplePictureHeight = 480;

// The scene at width x height pixels, filling the picture (it is composed for a 4:3 display,
// as every mode's screen is shown). Every pixel is one of the 16 colours of the PC's colour
// adapters: drawn at a mode's own size it needs no resampling or dithering there.
hostio::RgbaImage drawSamplePicture(int width = samplePictureWidth,
                                    int height = samplePictureHeight);

} // namespace picture
