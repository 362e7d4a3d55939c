// pelundo3-export: a memory-image file (a source picture or a saved screen block) as a PNG.

#include "tools/mode_picture.h"
#include "tools/tool_modes.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: pelundo3-export FILE --mode N -o PNG [--adapter NAME]\n"
    "Shows a memory-image file in display mode N (1, 2, 3, 4, 7-13) as a PNG, one pixel per\n"
    "pixel of the mode, in the mode's colours. FILE is a source picture (its data go to its\n"
    "segment:offset) or, when its data are exactly a whole-screen block of the mode, a saved\n"
    "screen (drawn at the top-left).\n"
    "  --adapter    vga, ega, cga, hercules, olivetti or mcga (default: the first that has\n"
    "               the mode, VGA first)\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "pelundo3-export: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string input;
    std::string output;
    std::optional<int> mode;
    std::optional<platform::Adapter> requestedAdapter;
    std::string error;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--mode") {
            int number = 0;
            if (!hasValue)
                return fail("--mode needs a mode number");
            if (!tools::parseMode(args[++i], number, error))
                return fail(error);
            mode = number;
        } else if (arg == "-o" || arg == "--output") {
            if (!hasValue || args[i + 1].empty())
                return fail(arg + " needs a file name");
            output = args[++i];
        } else if (arg == "--adapter") {
            platform::Adapter adapter;
            if (!hasValue || !platform::parseAdapter(args[++i], adapter))
                return fail("--adapter needs vga, ega, cga, hercules, olivetti or mcga");
            requestedAdapter = adapter;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + arg + " (see --help)");
        } else if (input.empty()) {
            input = arg;
        } else {
            return fail("one file at a time (see --help)");
        }
    }
    if (input.empty())
        return fail("no memory-image file given (see --help)");
    if (!mode)
        return fail("no display mode given: --mode N (see --help)");
    if (output.empty())
        return fail("no output given: -o PNG (see --help)");

    platform::Adapter adapter;
    if (!tools::chooseAdapter(*mode, requestedAdapter, adapter, error))
        return fail(error);
    tools::MemoryImage image;
    if (!tools::readMemoryImage(input, image, error))
        return fail(error);
    hostio::RgbaImage screen;
    tools::PictureKind kind;
    if (!tools::showPicture(adapter, *mode, image, screen, kind, error))
        return fail(error);
    if (!hostio::writePng(output, screen, error))
        return fail(error);
    return 0;
}
