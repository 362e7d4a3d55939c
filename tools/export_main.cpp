// pelundo3-export: a memory-image file (a source picture or a saved screen block) as a PNG.

#include "picture/mode_picture.h"
#include "picture/tool_modes.h"
#include "util/option_values.h"
#include "util/options.h"
#include "util/write_target.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Draws a memory image as a chosen display mode would show it and saves the screen as a PNG.
// Parsing fills the options, main settles the adapter, and then three steps follow: read the file,
// draw it, write the PNG. One error string serves them all and holds the message of the step that
// stopped the run. A mode and adapter that do not go together end with the usage status before the
// file is read.
const char* const program = "pelundo3-export";

// The 0 in mode is a start value, not a display mode: --mode is required, and its callback
// replaces it. An empty adapter leaves the choice to chooseAdapter.
struct ExportOptions {
    std::string input;
    std::string output;
    int mode = 0;
    std::optional<platform::Adapter> adapter;
};

// The option table: every option of pelundo3-export is declared here, once.
cli::Parser parser(ExportOptions& options) {
    cli::Parser parser(
        program, "[OPTION]... FILE --mode N -o PNG",
        "Shows a memory-image file in display mode N (1, 2, 3, 4, 7-13) as a PNG, one pixel per\n"
        "pixel of the mode, in the mode's colours. FILE is a picture file (its data go to its\n"
        "segment:offset) or, when its data are exactly a whole-screen block of the mode, a saved\n"
        "screen such as PELUNDO3.ZEL (drawn at the top-left).");
    parser
        .operand("FILE", "the memory-image file (- reads standard input)",
                 [&](const std::string& v) { options.input = v; })
        .requiredValue("--mode", "N", "the display mode to show it in",
                       [&](const std::string& v) {
                           // parseMode stores the mode itself and reports failure through a
                           // string, which is passed on as a usage error.
                           std::string error;
                           if (!picture::parseMode(v, options.mode, error))
                               throw cli::UsageError{error};
                       })
        .requiredValue(
            "--output", "PNG", "the PNG to write (- standard output)",
            [&](const std::string& v) { options.output = v; }, 'o')
        .value("--adapter", "NAME",
               "vga, ega, cga, hercules, olivetti or mcga (default: the first\n"
               "that has the mode, VGA first)",
               [&](const std::string& v) { options.adapter = cli::adapterValue(v); })
        .section("Exit status", cli::exitStatusSection("the file cannot be read or shown, or the "
                                                       "PNG cannot be written"));
    return parser;
}

} // namespace

int main(int argc, char** argv) {
    ExportOptions options;
    if (auto status = parser(options).parse({argv + 1, argv + argc}, std::cout, std::cerr))
        return *status;
    std::string error;
    if (auto refused = hostio::refuseOverlappingFiles({{"--output", options.output}},
                                                      {{"FILE", options.input}}))
        return cli::report(program, *refused, cli::exitUsage);
    platform::Adapter adapter;
    if (!picture::chooseAdapter(options.mode, options.adapter, adapter, error))
        return cli::report(program, error, cli::exitUsage);
    picture::MemoryImage image;
    hostio::RgbaImage screen;
    picture::PictureKind kind;
    // The order matters: readMemoryImage fills image, showPicture draws it into screen, and
    // writePng saves screen. The || stops at the first failure, so a file that cannot be read or
    // drawn never gets as far as writing the PNG.
    if (!picture::readMemoryImage(options.input, image, error) ||
        !picture::showPicture(adapter, options.mode, image, screen, kind, error) ||
        !hostio::writePng(options.output, screen, error))
        return cli::report(program, error, cli::exitFailure);
    return cli::exitSuccess;
}
