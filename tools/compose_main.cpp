// pelundo3-compose: a picture file that the program plays as a chosen melody, or as a melody
// on a chosen scale drawn from a photo, with the key script of the answers it was made for.

#include "compose/composition.h"
#include "compose/music_terms.h"
#include "picture/picture_reader.h"
#include "picture/tool_modes.h"
#include "util/bounded_read.h"
#include "util/option_values.h"
#include "util/options.h"
#include "util/whole_file.h"
#include "util/write_target.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Turns the command line into one compose request, adds the melody's bytes and the picture's
// pixels, has the composer make the result, and writes the files. The option callbacks check one
// value at a time and store it in the options object that main owns. Checks that involve two
// options wait until parsing is over, since options may come in any order. Files are read after
// those checks, and nothing is written before the composition has succeeded. Bad arguments end
// with the usage status, failed work with the failure status.
const char* const program = "pelundo3-compose";

// A melody file larger than this is refused: a long song is a few hundred kilobytes.
constexpr std::size_t maxMelodyBytes = std::size_t{16} << 20;

// An empty melody, picture or keysOut means that the option was not given, and main tests them
// that way. An empty adapter leaves the choice to main, where it depends on the mode. The
// composer's settings go straight into request, so a setting without its option keeps the default
// of ComposeRequest.
struct ComposeOptions {
    std::string melody;
    std::string picture;
    std::string output = "PELUNDO3.BSV";
    std::string keysOut;
    std::optional<platform::Adapter> adapter;
    compose::ComposeRequest request;
};

// Accepts the text when from_chars consumes all of it and the value lies within low and high, both
// included. For "12x" the conversion yields 12, but end stops at the x, so it is refused; empty
// text and a number too large for int come back as an error.
int numberValue(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        throw cli::UsageError{option + ": '" + text + "' is not a whole number from " +
                              std::to_string(low) + " to " + std::to_string(high)};
    return value;
}

double tempoValue(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The bounds are negated comparisons so that "nan", which from_chars can parse, is refused:
    // both comparisons with it are false. Written as value < 10 || value > 600, the test would let
    // it through.
    if (error != std::errc{} || end != text.data() + text.size() || !(value >= 10) ||
        !(value <= 600))
        throw cli::UsageError{"--tempo: '" + text + "' is not a tempo of 10 to 600 beats a minute"};
    return value;
}

// Splits at the first dash and sets both notes after the last check, so a refused range leaves
// request unchanged. "C4-C6" has its dash at index 2 and gives "C4" and "C6". Without a dash both
// notes stay empty, and the message for an unknown name covers that case too.
void rangeValue(const std::string& text, compose::ComposeRequest& request) {
    const std::size_t dash = text.find('-');
    std::optional<int> low, high;
    if (dash != std::string::npos) {
        low = compose::noteOf(std::string_view(text).substr(0, dash));
        high = compose::noteOf(std::string_view(text).substr(dash + 1));
    }
    if (!low || !high)
        throw cli::UsageError{"--range: '" + text + "' is not two note names such as C4-C6"};
    // Equal notes pass, so C4-C4 is a range of a single note.
    if (*low > *high)
        throw cli::UsageError{"--range: " + text + " is empty (its low note is above its high)"};
    if (*low < compose::noteOfPitchMeasure(1) || *high > compose::noteOfPitchMeasure(80))
        throw cli::UsageError{"--range: " + text + " is beyond the notes tiles play, A2 to E9"};
    request.lowNote = *low;
    request.highNote = *high;
}

// The option table: every option of pelundo3-compose is declared here, once.
cli::Parser parser(ComposeOptions& options) {
    // The callbacks below run during parse, after this function has returned, so they must not
    // depend on its local values. They reach the caller's options through references, request
    // being one of them and not a copy, and that object has to outlive the parser.
    auto& request = options.request;
    cli::Parser parser(
        program, "[OPTION]... (--melody MIDI | --picture PICTURE | both)",
        "Makes a picture file (PELUNDO3.BSV unless -o) that pelundo3 plays as a melody: the\n"
        "notes of a Standard MIDI File in time and in tune, or, from a picture alone, a\n"
        "melody on a scale drawn from its brightness and detail. With a picture the tiles\n"
        "also show it. --keys-out writes the answers to type (pelundo3-compose(1)).");
    parser
        .value("--melody", "MIDI",
               "the melody: a Standard MIDI File, format 0 or 1 (- standard input)",
               [&](const std::string& v) { options.melody = v; })
        .value("--picture", "PICTURE",
               "a picture to show (PNG, JPEG, GIF, BMP, TIFF, WebP, ...);\n"
               "without --melody the melody comes from it",
               [&](const std::string& v) { options.picture = v; })
        .value("--track", "N", "the MIDI track to play, from 1 (default: the one with most notes)",
               [&](const std::string& v) { request.track = numberValue("--track", v, 1, 65535); })
        .value("--mode", "N", "the display mode: 1, 2, 7-11 or 13 (default 13)",
               [&](const std::string& v) {
                   // The wide limits let a number such as 5 through to playsMode, whose refusal
                   // lists the modes that work. 70000 is already stopped by numberValue.
                   request.mode = numberValue("--mode", v, -32768, 32767);
                   if (!compose::playsMode(request.mode))
                       throw cli::UsageError{"the program does not play mode " + v +
                                             ": it plays modes 1, 2, 7-11 and 13"};
               })
        .value(
            "--output", "FILE",
            "the picture file to write (default PELUNDO3.BSV; - standard output)",
            [&](const std::string& v) { options.output = v; }, 'o')
        .value("--keys-out", "FILE",
               "write the key script of the answers it was made for, for\n"
               "pelundo3 --headless --keys FILE",
               [&](const std::string& v) { options.keysOut = v; })
        .flag("--once",
              "play the melody file once; the tiles after it are as short as\n"
              "they can be (default: the melody again, to the last tile)",
              [&] { request.after = compose::AfterMelody::Shortest; })
        .value("--scale", "NAME",
               "the scale of a melody from a picture (default major):\nchromatic, major, "
               "minor, harmonic-minor, pentatonic,\nminor-pentatonic, blues or dorian",
               [&](const std::string& v) {
                   auto steps = compose::scaleSteps(v);
                   if (!steps)
                       throw cli::UsageError{"--scale: unknown scale '" + v + "' (" +
                                             compose::scaleNames() + ")"};
                   request.scale = *steps;
               })
        .value("--key", "NOTE", "its key note, C to B with # or b (default C)",
               [&](const std::string& v) {
                   auto key = compose::keyOf(v);
                   if (!key)
                       throw cli::UsageError{"--key: '" + v + "' is not a note name C to B"};
                   request.key = *key;
               })
        .value("--tempo", "BPM",
               "beats a minute (default 120); a melody file's first tempo\nbecomes this one",
               [&](const std::string& v) { request.tempo = tempoValue(v); })
        .value("--lengths", "LIST", "the note lengths allowed, in beats (default 1/2,1,2)",
               [&](const std::string& v) {
                   auto lengths = compose::lengthsOf(v);
                   if (!lengths)
                       throw cli::UsageError{"--lengths: '" + v +
                                             "' is not a list of lengths in beats such as 1/2,1,2"};
                   request.lengths = *lengths;
               })
        .value("--range", "LOW-HIGH", "the notes a melody from a picture may use (default C3-C6)",
               [&](const std::string& v) { rangeValue(v, request); })
        .value("--adapter", "NAME",
               "vga, ega, cga, hercules, olivetti or mcga (default: vga, and ega\nfor mode 9)",
               [&](const std::string& v) { options.adapter = cli::adapterValue(v); })
        .section("Exit status",
                 cli::exitStatusSection("the melody or the picture cannot be read, or a file "
                                        "cannot be written"));
    return parser;
}

} // namespace

int main(int argc, char** argv) {
    ComposeOptions options;
    if (auto status = parser(options).parse({argv + 1, argv + argc}, std::cout, std::cerr))
        return *status;
    auto& request = options.request;
    if (options.melody.empty() && options.picture.empty())
        return cli::report(program, "nothing to compose from: give --melody, --picture or both",
                           cli::exitUsage);
    // Skipped when a melody file is given, since the scale and range are for a melody drawn from
    // the picture. A range of C#4 alone with the default C major scale holds no scale note, for
    // example, and is refused here.
    if (options.melody.empty() &&
        compose::scaleNotes(request.scale, request.key, request.lowNote, request.highNote).empty())
        return cli::report(program,
                           "the range " + compose::noteName(request.lowNote) + "-" +
                               compose::noteName(request.highNote) + " holds no note of the scale",
                           cli::exitUsage);
    // Comes before the first read or write, so a clash between names is refused while the files
    // are still untouched.
    if (auto refused = hostio::refuseOverlappingFiles(
            {{"--output", options.output}, {"--keys-out", options.keysOut}},
            {{"--melody", options.melody}, {"--picture", options.picture}}))
        return cli::report(program, *refused, cli::exitUsage);
    // Mode 9 is played on an EGA: on a VGA its 16-colour screen is too large for the snapshot.
    std::string error;
    // An adapter named by the user wins, mode 9 falls back to EGA, and otherwise wanted stays
    // empty so that chooseAdapter decides.
    const std::optional<platform::Adapter> wanted =
        options.adapter
            ? options.adapter
            : (request.mode == 9 ? std::optional(platform::Adapter::Ega) : std::nullopt);
    // Mode 9 without --adapter has become EGA above, so this catches an explicit --adapter vga.
    if (request.mode == 9 && wanted == platform::Adapter::Vga)
        return cli::report(program,
                           "mode 9 cannot be played on a VGA (its screen does not fit the "
                           "snapshot): use --adapter ega",
                           cli::exitUsage);
    if (!picture::chooseAdapter(request.mode, wanted, request.adapter, error))
        return cli::report(program, error, cli::exitUsage);

    if (!options.melody.empty()) {
        std::vector<unsigned char> bytes;
        switch (hostio::readBounded(options.melody, maxMelodyBytes, bytes, error)) {
        case hostio::ReadOutcome::Read:
            break;
        case hostio::ReadOutcome::TooLarge:
            return cli::report(program, options.melody + ": larger than 16 MiB, not a melody",
                               cli::exitFailure);
        case hostio::ReadOutcome::Failed:
            return cli::report(program, options.melody + ": " + error, cli::exitFailure);
        }
        // An empty file would leave request.midi as it is when no melody was given, so it is
        // turned away here with its own message.
        if (bytes.empty())
            return cli::report(program, options.melody + ": empty, not a MIDI file",
                               cli::exitFailure);
        request.midi.assign(bytes.begin(), bytes.end());
    }
    if (!options.picture.empty()) {
        hostio::RgbaImage picture;
        if (!picture::readPicture(options.picture, picture, error))
            return cli::report(program, error, cli::exitFailure);
        // The picture is read into a local first, so request.photo is set after a successful read,
        // and its pixels are moved instead of copied.
        request.photo = std::move(picture);
    }

    compose::Composition composition;
    // The error gets the melody's name in front when there is one; for a picture alone it stands
    // as the composer wrote it.
    if (!compose::composePicture(request, composition, error))
        return cli::report(program, (options.melody.empty() ? "" : options.melody + ": ") + error,
                           cli::exitFailure);
    // If this write fails, the key script is not attempted. If the key script fails later, the
    // picture already written is left in place, and the run ends with the failure status and no
    // report.
    if (!hostio::writeWholeFile(options.output, picture::encodeMemoryImage(composition.picture),
                                error))
        return cli::report(program, error, cli::exitFailure);
    if (!options.keysOut.empty()) {
        const std::string& keys = composition.keyScript;
        if (!hostio::writeWholeFile(options.keysOut, keys, error))
            return cli::report(program, error, cli::exitFailure);
    }
    // The report goes to standard error when the picture goes to standard output.
    std::ostream& out = options.output == "-" ? std::cerr : std::cout;
    out << composition.report;
    return cli::exitSuccess;
}
