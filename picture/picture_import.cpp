/*
 * Takes a picture through placement, colour mapping and drawing to a mode's picture file. The
 * display made here only answers questions about the mode and its colours; pictureOfScreen draws
 * on one of its own. Both mappings end in the same array, one colour number per pixel of the mode,
 * which is why either can feed that last step.
 */
#include "picture/picture_import.h"

#include "picture/mode_picture.h"
#include "picture/music_halftone.h"
#include "picture/tool_modes.h"

namespace picture {

ImportedPicture importPicture(const hostio::RgbaImage& picture, platform::Adapter adapter, int mode,
                              const ImportChoices& choices) {
    platform::Display display(adapter);
    display.setMode(mode);
    const platform::ModeInfo& info = display.info();
    ImportedPicture imported;
    imported.highestColour = display.highestColour();
    std::vector<int> allowed;
    if (writesEveryPlane(info)) {
        imported.twoColoursOnly = true;
        allowed = {0, display.highestColour()};
    } else {
        for (int colour = 0; colour < info.colourCount; ++colour)
            allowed.push_back(colour);
    }
    PlacedPicture placed = placeOnScreen(picture, info.width, info.height, choices.framing);
    std::vector<int> screen(std::size_t(info.width) * info.height, 0);
    if (choices.mapping == Mapping::MusicHalftone) {
        // The halftone's cells are the program's tiles, counted from the screen's corner.
        LinearImage whole{info.width, info.height,
                          std::vector<LinearRgb>(screen.size(), {0, 0, 0})};
        // Moves the placed picture to its position on the black screen: with a width of 320, top
        // 20 and left 0, its pixel (5, 0) lands at 20 * 320 + 5 = 6405.
        for (int y = 0; y < placed.image.height; ++y)
            for (int x = 0; x < placed.image.width; ++x)
                whole.pixels[std::size_t(placed.top + y) * info.width + placed.left + x] =
                    placed.image.pixels[std::size_t(y) * placed.image.width + x];
        screen = musicHalftone(whole, shownColours(display), musicColours(allowed));
    } else {
        // Only the placed picture is mapped, so the borders take no part in the dithering and keep
        // the colour 0 that screen was filled with.
        std::vector<int> mapped =
            mapToColours(placed.image, shownColours(display), allowed, choices.dithering);
        for (int y = 0; y < placed.image.height; ++y)
            for (int x = 0; x < placed.image.width; ++x)
                screen[std::size_t(placed.top + y) * info.width + placed.left + x] =
                    mapped[std::size_t(y) * placed.image.width + x];
    }
    imported.file = pictureOfScreen(adapter, mode, screen);
    return imported;
}

} // namespace picture
