#pragma once
// Our own sample picture, drawn entirely by this code and the same on every run: a landscape
// with large calm areas (sky, a lake, a meadow) and busy detail (a town, a forest, a band of
// furrows and hedges), so that its music has both quiet and lively passages.

#include "host/common/png_file.h"

namespace tools {

inline constexpr int samplePictureWidth = 640;
inline constexpr int samplePictureHeight = 480;

hostio::RgbaImage drawSamplePicture();

} // namespace tools
