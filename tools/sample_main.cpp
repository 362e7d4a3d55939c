// pelundo3-sample: writes our own sample picture as a PNG.

#include "picture/sample_picture.h"
#include "picture/tool_modes.h"
#include "platform/display/display_modes.h"
#include "util/options.h"

#include <iostream>
#include <string>

namespace {

const char* const program = "pelundo3-sample";

// Without --mode the size stays at these constants, which the summary below gives as 640x480;
// change them together.
struct SampleOptions {
    std::string output = "sample.png";
    int width = picture::samplePictureWidth;
    int height = picture::samplePictureHeight;
};

// The option table: every option of pelundo3-sample is declared here, once.
cli::Parser parser(SampleOptions& options) {
    // As the actions refer to options, it has to live as long as the returned parser.
    cli::Parser parser(program, "[OPTION]...",
                       "Draws our sample landscape into a PNG: 640x480, or with --mode N at the "
                       "size of display\nmode N's screen, so that importing it for that mode "
                       "takes it pixel for pixel.");
    parser
        .value(
            "--output", "PNG", "the PNG to write (default sample.png; - standard output)",
            [&](const std::string& v) { options.output = v; }, 'o')
        .value("--mode", "N", "draw at the size of display mode N's screen",
               [&](const std::string& v) {
                   // The mode is turned into a size at once and not kept, so with --mode given
                   // twice the later size replaces the earlier.
                   int mode = 0;
                   platform::Adapter adapter;
                   std::string error;
                   // The || stops at the first refusal, so chooseAdapter sees only a mode that
                   // parseMode accepted, and error holds the reason of whichever refused.
                   if (!picture::parseMode(v, mode, error) ||
                       !picture::chooseAdapter(mode, std::nullopt, adapter, error))
                       throw cli::UsageError{error};
                   // The dereference relies on the check above: findModeInfo has to know every
                   // pair of adapter and mode that chooseAdapter accepts.
                   const platform::ModeInfo& info = *platform::findModeInfo(adapter, mode);
                   options.width = info.width;
                   options.height = info.height;
               })
        .section("Exit status", cli::exitStatusSection("the PNG cannot be written"));
    return parser;
}

} // namespace

int main(int argc, char** argv) {
    SampleOptions options;
    if (auto status = parser(options).parse({argv + 1, argv + argc}, std::cout, std::cerr))
        return *status;
    std::string error;
    // The size is settled by now, since the parse has run every action.
    if (!hostio::writePng(options.output, picture::drawSamplePicture(options.width, options.height),
                          error))
        return cli::report(program, error, cli::exitFailure);
    return cli::exitSuccess;
}
