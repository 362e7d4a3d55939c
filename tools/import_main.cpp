// pelundo3-import: any picture to a memory-image file of a display mode's screen.

#include "picture/picture_import.h"
#include "picture/picture_reader.h"
#include "picture/screen_fitting.h"
#include "picture/tool_modes.h"
#include "util/option_values.h"
#include "util/options.h"
#include "util/whole_file.h"
#include "util/write_target.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const program = "pelundo3-import";

// Used for failures met while doing the work, which end with status 1. A command that is itself
// wrong is reported in main with exitUsage instead, so scripts can tell the two apart.
int fail(const std::string& message) {
    return cli::report(program, message, cli::exitFailure);
}

// The initial values are what a run gets when an option is left out, so they must agree with the
// defaults that the help texts below announce. The 0 in mode is only a starting value: --mode is
// required, so a parse that lets the run go on has replaced it.
struct ImportOptions {
    std::string picture;
    int mode = 0;
    std::string output = "PELUNDO3.BSV";
    picture::Dithering dithering = picture::Dithering::FloydSteinberg;
    picture::Framing framing = picture::Framing::Fit;
    std::optional<platform::Adapter> adapter;
    bool music = false;
};

// Turns parseMode's false and reason into the UsageError that Parser::parse catches, so a bad mode
// ends as one line on standard error and status 2.
int modeValue(const std::string& text) {
    int mode = 0;
    std::string error;
    if (!picture::parseMode(text, mode, error))
        throw cli::UsageError{error};
    return mode;
}

// The option table: every option of pelundo3-import is declared here, once.
cli::Parser parser(ImportOptions& options) {
    // The actions keep a reference to options, and the parser that is returned holds those
    // actions, so the caller's object must outlive it.
    cli::Parser parser(program, "[OPTION]... PICTURE --mode N",
                       "Makes a picture file (PELUNDO3.BSV unless -o) for display mode N (1, 2, 3, "
                       "4, 7-13)\nfrom a picture (" +
                           std::string(picture::picturesReadByThisBuild()) +
                           "), fitted to the\n4:3 screen and dithered to the mode's colours.");
    // Actions run in argument order and opposed flags set the same field, so the last one given
    // wins: "--fill --fit" leaves Framing::Fit.
    parser
        .operand("PICTURE", "the picture to import (- reads standard input)",
                 [&](const std::string& v) { options.picture = v; })
        .requiredValue("--mode", "N", "the display mode the file is made for",
                       [&](const std::string& v) { options.mode = modeValue(v); })
        .value(
            "--output", "FILE", "the file to write (default PELUNDO3.BSV; - standard output)",
            [&](const std::string& v) { options.output = v; }, 'o')
        .flag("--fit", "the whole picture, with bands of colour 0 around it (default)",
              [&] { options.framing = picture::Framing::Fit; })
        .flag("--fill", "the whole screen, the picture cropped",
              [&] { options.framing = picture::Framing::Fill; })
        .flag("--dither", "Floyd-Steinberg dithering to the mode's colours (default)",
              [&] { options.dithering = picture::Dithering::FloydSteinberg; })
        .flag("--no-dither", "each pixel the nearest colour",
              [&] { options.dithering = picture::Dithering::None; })
        .flag("--music",
              "made to be played: few colours, halftoned against colour 0 in\n"
              "tiles of 8x5 so that the tiles' pitches follow the picture's\n"
              "lightness and the notes stay short",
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
    // The program name is skipped. A status comes back after --help, --version or a usage error;
    // an empty result means that options is filled and the run goes on.
    if (auto status = parser(options).parse({argv + 1, argv + argc}, std::cout, std::cerr))
        return *status;
    const int mode = options.mode;
    std::string error;
    // Checked before the picture is read or the output written, and refused as a wrong command
    // (status 2), not as failed work.
    if (auto refused = hostio::refuseOverlappingFiles({{"--output", options.output}},
                                                      {{"PICTURE", options.picture}}))
        return cli::report(program, *refused, cli::exitUsage);

    platform::Adapter adapter;
    // adapter has no value until this call succeeds, so nothing may read it earlier.
    if (!picture::chooseAdapter(mode, options.adapter, adapter, error))
        return cli::report(program, error, cli::exitUsage);
    hostio::RgbaImage picture;
    if (!picture::readPicture(options.picture, picture, error))
        return fail(error);

    // --music changes the mapping alone; the dithering and framing choices are handed on as given.
    picture::ImportChoices choices{options.dithering, options.framing,
                                   options.music ? picture::Mapping::MusicHalftone
                                                 : picture::Mapping::NearestColours};
    picture::ImportedPicture imported = picture::importPicture(picture, adapter, mode, choices);
    // A notice, not a failure: the run still writes the file and returns 0. It goes to standard
    // error because standard output may be carrying the file itself (-o -).
    if (imported.twoColoursOnly)
        std::fprintf(stderr,
                     "pelundo3-import: in mode %d one picture file writes every plane at once and "
                     "shows only colours 0 and %d: the picture is dithered to those two\n",
                     mode, imported.highestColour);
    // Writing comes last, so a picture that cannot be read ends the run before writeWholeFile is
    // called.
    if (!hostio::writeWholeFile(options.output, picture::encodeMemoryImage(imported.file), error))
        return fail(error);
    return 0;
}
