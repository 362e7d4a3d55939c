#pragma once
// A picture prepared to be played: few colours, halftoned against colour 0 so that the number
// of pixels not of colour 0 in each tile follows the picture's lightness (the narrow band's pitch
// follows the picture), in one clustered run per tile (few changes of colour along the tile's
// walk, so the serpentine rhythm's tones stay short).

#include "picture/colour_mapping.h"

#include <vector>

namespace picture {

// Cells of the halftone: the program's tiles (8 columns by 5 rows; a 10-row tile is two cells).
constexpr int halftoneCellWidth = 8;
constexpr int halftoneCellHeight = 5;

// The screen's colour numbers (row by row, screenWidth x screenHeight) for `screen`, the placed
// picture in linear light at full screen size (colour 0's black where it has no picture).
// Each cell gets round(OKLab lightness x its pixel count) pixels of one colour of onColours
// (the one whose hue, at full brightness, is nearest the cell's), filled along the walk the scan
// takes from the top left (each column down, the next up), the rest colour 0.
std::vector<int> musicHalftone(const LinearImage& screen, const std::vector<Rgb>& palette,
                               const std::vector<int>& onColours);

// The colours a music picture uses in a mode: 1 to 7 where the mode has them, else every
// colour but 0 of allowed.
std::vector<int> musicColours(const std::vector<int>& allowed);

} // namespace picture
