// pelundo3-sample: writes our own sample picture as a PNG.

#include "platform/display/display_modes.h"
#include "tools/sample_picture.h"
#include "tools/tool_modes.h"

#include <cstdio>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "pelundo3-sample: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string output = "sample.png";
    int width = tools::samplePictureWidth;
    int height = tools::samplePictureHeight;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc && argv[i + 1][0] != '\0';
        if (arg == "--help" || arg == "-h") {
            std::puts("usage: pelundo3-sample [--mode N] [-o PNG]\n"
                      "Draws our sample landscape into a PNG (default sample.png): 640x480, or\n"
                      "with --mode N at the size of display mode N's screen, so that importing\n"
                      "it for that mode takes it pixel for pixel.");
            return 0;
        } else if ((arg == "-o" || arg == "--output") && hasValue) {
            output = argv[++i];
        } else if (arg == "--mode" && hasValue) {
            int mode = 0;
            platform::Adapter adapter;
            std::string error;
            if (!tools::parseMode(argv[++i], mode, error) ||
                !tools::chooseAdapter(mode, std::nullopt, adapter, error))
                return fail(error);
            const platform::ModeInfo& info = *platform::findModeInfo(adapter, mode);
            width = info.width;
            height = info.height;
        } else {
            return fail("unknown argument " + arg + " (see --help)");
        }
    }
    std::string error;
    if (!hostio::writePng(output, tools::drawSamplePicture(width, height), error))
        return fail(error);
    return 0;
}
