// pelundo3-import: any picture to a memory-image file of a display mode's screen.

#include "tools/colour_mapping.h"
#include "tools/mode_picture.h"
#include "tools/picture_reader.h"
#include "tools/screen_fitting.h"
#include "tools/tool_modes.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: pelundo3-import PICTURE --mode N [-o FILE] [--dither|--no-dither] [--fit|--fill]\n"
    "                       [--adapter NAME]\n"
    "Makes a memory-image file (default PELUNDO3.BSV) of a PNG, JPEG, GIF or BMP picture for\n"
    "display mode N (1, 2, 3, 4, 7-13).\n"
    "  --fit        the whole picture, with bands of colour 0 around it (default)\n"
    "  --fill       the whole screen, the picture cropped\n"
    "  --dither     Floyd-Steinberg dithering to the mode's colours (default)\n"
    "  --no-dither  each pixel the nearest colour\n"
    "  --adapter    vga, ega, cga, hercules, olivetti or mcga (default: the first that has\n"
    "               the mode, VGA first)\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "pelundo3-import: %s\n", message.c_str());
    return 1;
}

struct ImportOptions {
    std::string picture;
    std::optional<int> mode;
    std::string output = "PELUNDO3.BSV";
    tools::Dithering dithering = tools::Dithering::FloydSteinberg;
    tools::Framing framing = tools::Framing::Fit;
    std::optional<platform::Adapter> adapter;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ImportOptions options;
    std::string error;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--mode") {
            int mode = 0;
            if (!value(text))
                return fail("--mode needs a mode number");
            if (!tools::parseMode(text, mode, error))
                return fail(error);
            options.mode = mode;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(options.output) || options.output.empty())
                return fail(arg + " needs a file name");
        } else if (arg == "--adapter") {
            platform::Adapter adapter;
            if (!value(text) || !platform::parseAdapter(text, adapter))
                return fail("--adapter needs vga, ega, cga, hercules, olivetti or mcga");
            options.adapter = adapter;
        } else if (arg == "--dither") {
            options.dithering = tools::Dithering::FloydSteinberg;
        } else if (arg == "--no-dither") {
            options.dithering = tools::Dithering::None;
        } else if (arg == "--fit") {
            options.framing = tools::Framing::Fit;
        } else if (arg == "--fill") {
            options.framing = tools::Framing::Fill;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + arg + " (see --help)");
        } else if (options.picture.empty()) {
            options.picture = arg;
        } else {
            return fail("one picture at a time (see --help)");
        }
    }
    if (options.picture.empty())
        return fail("no picture given (see --help)");
    if (!options.mode)
        return fail("no display mode given: --mode N (see --help)");
    const int mode = *options.mode;

    platform::Adapter adapter;
    if (!tools::chooseAdapter(mode, options.adapter, adapter, error))
        return fail(error);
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
    std::vector<int> mapped =
        tools::mapToColours(placed.image, tools::shownColours(display), allowed, options.dithering);
    std::vector<int> screen(std::size_t(info.width) * info.height, 0);
    for (int y = 0; y < placed.image.height; ++y)
        for (int x = 0; x < placed.image.width; ++x)
            screen[std::size_t(placed.top + y) * info.width + placed.left + x] =
                mapped[std::size_t(y) * placed.image.width + x];

    tools::MemoryImage image = tools::pictureOfScreen(adapter, mode, screen);
    if (!tools::writeFileReplacing(options.output, tools::encodeMemoryImage(image), error))
        return fail(error);
    return 0;
}
