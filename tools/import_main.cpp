// pelundo3-import: any picture to a memory-image file of a display mode's screen.

#include "host/common/option_values.h"
#include "host/common/options.h"
#include "tools/colour_mapping.h"
#include "tools/mode_picture.h"
#include "tools/music_halftone.h"
#include "tools/picture_reader.h"
#include "tools/screen_fitting.h"
#include "tools/tool_modes.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const program = "pelundo3-import";

int fail(const std::string& message) {
    return cli::report(program, message, cli::exitFailure);
}

struct ImportOptions {
    std::string picture;
    int mode = 0;
    std::string output = "PELUNDO3.BSV";
    tools::Dithering dithering = tools::Dithering::FloydSteinberg;
    tools::Framing framing = tools::Framing::Fit;
    std::optional<platform::Adapter> adapter;
    bool music = false;
};

int modeValue(const std::string& text) {
    int mode = 0;
    std::string error;
    if (!tools::parseMode(text, mode, error))
        throw cli::UsageError{error};
    return mode;
}

// The option table: every option of pelundo3-import is declared here, once.
cli::Parser parser(ImportOptions& options) {
    cli::Parser parser(program, "[OPTION]... PICTURE --mode N",
                       "Makes a picture file (PELUNDO3.BSV unless -o) for display mode N (1, 2, 3, "
                       "4, 7-13)\nfrom a picture (PNG, JPEG, GIF, BMP, TIFF, WebP, TGA, ICO, "
                       "SVG, ...), fitted to the\n4:3 screen and dithered to the mode's colours.");
    parser
        .operand("PICTURE", "the picture to import (- reads standard input)",
                 [&](const std::string& v) { options.picture = v; })
        .requiredValue("--mode", "N", "the display mode the file is made for",
                       [&](const std::string& v) { options.mode = modeValue(v); })
        .value(
            "--output", "FILE", "the file to write (default PELUNDO3.BSV; - standard output)",
            [&](const std::string& v) { options.output = v; }, 'o')
        .flag("--fit", "the whole picture, with bands of colour 0 around it (default)",
              [&] { options.framing = tools::Framing::Fit; })
        .flag("--fill", "the whole screen, the picture cropped",
              [&] { options.framing = tools::Framing::Fill; })
        .flag("--dither", "Floyd-Steinberg dithering to the mode's colours (default)",
              [&] { options.dithering = tools::Dithering::FloydSteinberg; })
        .flag("--no-dither", "each pixel the nearest colour",
              [&] { options.dithering = tools::Dithering::None; })
        .flag("--music",
              "made to be played: few colours, halftoned against colour 0 in\n"
              "tiles of 8x5 so that the tiles' pitches follow the picture's\n"
              "lightness and the notes stay short (docs/tools.md)",
              [&] { options.music = true; })
        .value("--adapter", "NAME",
               "vga, ega, cga, hercules, olivetti or mcga (default: the first\n"
               "that has the mode, VGA first)",
               [&](const std::string& v) { options.adapter = cli::adapterValue(v); })
        .section("Exit status",
                 cli::exitStatusSection("the picture cannot be read or the file cannot be "
                                        "written"));
    return parser;
}

} // namespace

int main(int argc, char** argv) {
    ImportOptions options;
    if (auto status = parser(options).parse({argv + 1, argv + argc}, std::cout, std::cerr))
        return *status;
    const int mode = options.mode;
    std::string error;

    platform::Adapter adapter;
    if (!tools::chooseAdapter(mode, options.adapter, adapter, error))
        return cli::report(program, error, cli::exitUsage);
    hostio::RgbaImage picture;
    if (!tools::readPicture(options.picture, picture, error))
        return fail(error);

    platform::Display display(adapter);
    display.setMode(mode);
    const platform::ModeInfo& info = display.info();
    std::vector<int> allowed;
    if (tools::writesEveryPlane(info)) {
        allowed = {0, display.highestColour()};
        std::fprintf(stderr,
                     "pelundo3-import: in mode %d one picture file writes every plane at once and "
                     "shows only colours 0 and %d: the picture is dithered to those two\n",
                     mode, display.highestColour());
    } else {
        for (int colour = 0; colour < info.colourCount; ++colour)
            allowed.push_back(colour);
    }
    tools::PlacedPicture placed =
        tools::placeOnScreen(picture, info.width, info.height, options.framing);
    std::vector<int> screen(std::size_t(info.width) * info.height, 0);
    if (options.music) {
        // The halftone's cells are the program's tiles, counted from the screen's corner.
        tools::LinearImage whole{info.width, info.height,
                                 std::vector<tools::LinearRgb>(screen.size(), {0, 0, 0})};
        for (int y = 0; y < placed.image.height; ++y)
            for (int x = 0; x < placed.image.width; ++x)
                whole.pixels[std::size_t(placed.top + y) * info.width + placed.left + x] =
                    placed.image.pixels[std::size_t(y) * placed.image.width + x];
        screen =
            tools::musicHalftone(whole, tools::shownColours(display), tools::musicColours(allowed));
    } else {
        std::vector<int> mapped = tools::mapToColours(placed.image, tools::shownColours(display),
                                                      allowed, options.dithering);
        for (int y = 0; y < placed.image.height; ++y)
            for (int x = 0; x < placed.image.width; ++x)
                screen[std::size_t(placed.top + y) * info.width + placed.left + x] =
                    mapped[std::size_t(y) * placed.image.width + x];
    }

    tools::MemoryImage image = tools::pictureOfScreen(adapter, mode, screen);
    if (!tools::writeFileReplacing(options.output, tools::encodeMemoryImage(image), error))
        return fail(error);
    return 0;
}
