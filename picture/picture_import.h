#pragma once
// A picture made into a display mode's source picture file: fitted to the mode's 4:3 screen,
// mapped (dithered or not) to the colours the mode shows. The one import that the import tool
// and the web page share.

#include "picture/colour_mapping.h"
#include "picture/memory_image_file.h"
#include "picture/screen_fitting.h"
#include "platform/display/display.h"
#include "util/png_file.h"

namespace picture {

// How the picture's colours become the mode's: each pixel the nearest colour (dithered or not),
// or the music halftone (picture/music_halftone.h).
enum class Mapping { NearestColours, MusicHalftone };

struct ImportChoices {
    Dithering dithering = Dithering::FloydSteinberg;
    Framing framing = Framing::Fit;
    Mapping mapping = Mapping::NearestColours;
};

struct ImportedPicture {
    MemoryImage file;
    // True where one picture file writes every plane at once, so the picture was mapped to
    // colour 0 and the mode's highest colour only.
    bool twoColoursOnly = false;
    int highestColour = 0;
};

// The source picture file for `mode` of `adapter` (which must offer it).
ImportedPicture importPicture(const hostio::RgbaImage& picture, platform::Adapter adapter, int mode,
                              const ImportChoices& choices);

} // namespace picture
