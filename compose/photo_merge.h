#pragma once
// A designed tile that follows a photo: the tile keeps its pitch measure and step sum (so it
// sounds as designed), and the photo decides which pixels are not colour 0 (the lightest) and
// which colours they have (those that show the photo, flattened or sharpened together until
// the colour steps along the walk add up exactly).

#include "compose/photo_guide.h"
#include "compose/tile_design.h"

#include <vector>

namespace compose {

// The colours along the walk (walk: screen indices, tilePixels long), or false when the photo
// cannot be followed with these measures (the caller then designs the tile plainly).
bool mergeTile(const int* walk, int tilePixels, int pitchMeasure, int steps,
               const ColourLadder& ladder, const PhotoGuide& photo, std::vector<int>& colours);

} // namespace compose
