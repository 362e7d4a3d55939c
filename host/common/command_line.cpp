/*
 * Turns the argument list into a CommandLine. parseCommandLine clears the options, builds the
 * parser around them and runs it; the handlers given to the parser write the values into the
 * options and throw cli::UsageError for a value they refuse. A check that involves two arguments,
 * which no single handler can make, follows the parse. Help texts and sections are chosen at
 * compile time for the node or the native build, while the set of options is the same in both.
 */
#include "host/common/command_line.h"

#include "host/common/key_script_player.h"
#include "util/option_values.h"

namespace hostio {

namespace {

#ifdef __EMSCRIPTEN__
// The node build: the headless front end only, WAV its only sound file, no video.
constexpr bool nodeBuild = true;
// Both branches of the conditional define the same names, so the parser code below needs no
// conditional of its own. A text added to one branch must be added to the other, or one of the
// builds fails to compile.
const char* const summary =
    "Turns a picture into music, on an emulated PC run headless under node (this build has no\n"
    "window and no sound device: use --headless or --keys, and the native pelundo3 for a\n"
    "window): PICTURE (a PNG, GIF or BMP picture, imported for the display mode answered, or a\n"
    "picture file as it is), else the picture file PELUNDO3.BSV of the current directory.\n"
    "Options configure only the emulated machine and its outputs, never what the program does.\n"
    "\n"
    "  pelundo3 --headless --answers 13,0,ASLRRS --wav photo.wav photo.png";
const char* const audioHelp =
    "write the played sound as a .wav file (- : WAV to standard output); FLAC\n"
    "and Ogg need the native pelundo3";
// The --video option is registered in this build as well, with its handler; the difference here is
// what its help says.
const char* const videoHelp = "not in this build: the native pelundo3 writes videos";
const char* const pictureHelp = "the picture to play (PNG, GIF, BMP, or a picture file);\n"
                                "nothing but the companion file PELUNDO3.ZEL is written beside "
                                "the program";
#else
// A constant instead of further preprocessor tests: the sections it switches off are still
// compiled in both builds, so a mistake in them shows up in either.
constexpr bool nodeBuild = false;
const char* const audioHelp =
    "write the played sound as .wav, .flac or .ogg (- : WAV to standard output)";
const char* const videoHelp = "write the screen and the sound as a video: .mp4 (H.264, AAC), "
                              ".webm (VP9, Opus) or .mkv (lossless)";
const char* const pictureHelp =
    "the picture to play (PNG, JPEG, GIF, BMP, TIFF, WebP, ... or a picture file);\n"
    "nothing but the companion file PELUNDO3.ZEL is written beside the program";
const char* const summary =
    "Turns a picture into music, on an emulated PC with a window and sound: PICTURE (any\n"
    "picture, imported for the display mode answered, or a picture file as it is), else the\n"
    "picture file PELUNDO3.BSV of the current directory. Options configure only the emulated\n"
    "machine and its outputs, never what the program does.\n"
    "\n"
    "  pelundo3 photo.jpg                            ask the questions, then play\n"
    "  pelundo3 --answers 13,0,ASLRRS photo.jpg      play it straight away to the end\n"
    "  pelundo3 --headless --answers 13,0,ASLRRS --wav photo.wav photo.jpg";
#endif

// Given to the parser in both builds, since these keys act on the playing program and not on a
// window. The line breaks and the column spacing are part of the text, so a new entry has to be
// aligned by hand.
const char* const playbackKeys =
    "  + -           longer and shorter notes     *   the tempo as it was\n"
    "  0-9           the octave (5: middle C)     /   stop and go to the ending\n";

// Added to the help only when nodeBuild is false, because the node build has no window.
const char* const windowKeys =
    "  Alt+Enter     full screen on and off\n"
    "  Ctrl+F5       save the emulated screen as pelundo3-NNNN.png in the current folder\n"
    "  Ctrl+F6       a frame around the tile being played, on and off\n"
    "  Ctrl+F7       pause and go on (the sound and the clock stand)\n"
    "  Ctrl+F8/F9    volume down/up; Ctrl+F10 mute (kept for the next run; never recorded)\n"
    "  F1            the question and the keys in English, over the screen, on and off\n"
    "  a picture dropped on the window is played by the next run\n"
    "  closing the window ends the program\n";

// This text only describes the rules for outputs; nothing in the parser enforces them. A change in
// how the outputs are checked or written has to be repeated here by hand.
const char* const outputs =
    "  Headless, the console text goes to standard output as UTF-8 (a form feed for each\n"
    "  screen clear). --wav, --tones, --midi, --audio, --roll, --tiles and --video are\n"
    "  checked when the run starts and written when it ends, whole or not at all; one of them\n"
    "  (not --video) may be -, standard output, which then carries it alone (no console text);\n"
    "  --screens DIR gets NNNN-key.png at every key wait and NNNN-exit.png at the end.\n"
    "  Messages of pelundo3 itself go to standard error, one line each, \"pelundo3: ...\".\n";

// Shown only by the native build: the variables concern the window and its sound, which the node
// build does not have.
const char* const environment =
    "  SDL_AUDIODRIVER   the window's sound driver (e.g. pulseaudio, alsa, dummy)\n"
    "  SDL_VIDEODRIVER   the window system (x11 unless WAYLAND_DISPLAY is set)\n"
    "  DISPLAY, WAYLAND_DISPLAY   the desktop; without either, use --headless\n";

// Keeps the text as typed: it does not check that the file exists and gives "-" no special
// treatment, so whoever uses the path must handle both.
std::filesystem::path pathValue(const std::string& value) {
    return value;
}

// A whole number from 2 to 8 for --video-scale (a smaller frame could not show every pixel of
// the 640x400 text screen).
int videoScaleValue(const std::string& value) {
    // One character covers the whole range, so no number conversion is needed and nothing can
    // overflow: "5" gives '5' - '0' = 5, while an empty value, "05", "10" and "2.5" fall through
    // to the error. The lower limit 2 gives a frame of 640x480, which holds the 640x400 text
    // screen.
    if (value.size() == 1 && value[0] >= '2' && value[0] <= '8')
        return value[0] - '0';
    throw cli::UsageError{"option --video-scale takes a whole number from 2 to 8, not '" + value +
                          "'"};
}

} // namespace

// The handlers capture options by reference, so the CommandLine passed in must outlive the
// returned parser. Building the parser leaves the options as they are; they change when the parser
// calls the handlers.
cli::Parser commandLineParser(CommandLine& options) {
    cli::Parser parser("pelundo3", "[OPTION]... [PICTURE]", summary);
    parser
        .operand(
            "PICTURE", pictureHelp, [&](const std::string& v) { options.picture = pathValue(v); },
            false)
        .value("--answers", "LIST",
               "type these answers to the questions, each followed by Enter, and\n"
               "answer every key wait (e.g. 13,0,ASLRRS: mode 13, silence colour 0,\n"
               "then one letter for each of the six choices)",
               [&](const std::string& v) {
                   std::string error;
                   // parseAnswers reports a bad list through its result and a reason, while a
                   // handler refuses a value by throwing, so the reason is passed on as a
                   // UsageError. Doing this during the parse refuses a bad list before any run
                   // starts.
                   if (!parseAnswers(v, options.answers, error))
                       throw cli::UsageError{error};
               })
        .flag("--headless", "no window and no sound device; a virtual clock (implied by --keys)",
              [&] { options.headless = true; })
        .value("--keys", "FILE", "type the keys of a key script (- reads standard input)",
               [&](const std::string& v) {
                   // Stored as typed, so that parseCommandLine can still recognise "-" as standard
                   // input.
                   options.keysPath = v;
                   // Set here so that later code can test headless alone without knowing about
                   // --keys. No option sets it back to false, so the order of --keys and
                   // --headless on the command line makes no difference.
                   options.headless = true;
               })
        .value("--wav", "FILE", "write everything the speaker plays as a WAV file",
               [&](const std::string& v) { options.wavPath = pathValue(v); })
        .value("--tones", "FILE", "write the tone log: one line per tone request",
               [&](const std::string& v) { options.tonesPath = pathValue(v); })
        .value("--midi", "FILE", "write the played music as a Standard MIDI File",
               [&](const std::string& v) { options.music.midiPath = pathValue(v); })
        .value("--audio", "FILE", audioHelp,
               [&](const std::string& v) { options.music.audioPath = pathValue(v); })
        .value("--roll", "FILE", "write a piano-roll picture of the played music (PNG)",
               [&](const std::string& v) { options.music.rollPath = pathValue(v); })
        .value("--tiles", "FILE",
               "write one line per tile: time, x, y, width, height, frequency, duration",
               [&](const std::string& v) { options.music.tilesPath = pathValue(v); })
        .value("--video", "FILE", videoHelp,
               [&](const std::string& v) { options.video.path = pathValue(v); })
        .value("--video-scale", "N",
               "the video's frame is N x 320x240 pixels, 2 to 8 (default 5: 1600x1200, where "
               "a 320x200 screen is whole 5x6 blocks)",
               [&](const std::string& v) { options.video.scale = videoScaleValue(v); })
        .flag("--video-frame", "draw the frame around the tile being played into the video",
              [&] { options.video.tileFrame = true; })
        .flag("--video-title", "begin the video with a 3-second card with the picture's name",
              [&] { options.video.titleCard = true; })
        .value("--screens", "DIR", "save a PNG of the screen at every key wait and at exit",
               [&](const std::string& v) { options.screensDir = pathValue(v); })
        .value("--adapter", "NAME",
               "the display adapter: vga (default), ega, cga, hercules, olivetti, mcga",
               [&](const std::string& v) { options.adapter = cli::adapterValue(v); })
        .value("--dir", "DIR", "the emulated current directory (default: the working one)",
               [&](const std::string& v) { options.directory = pathValue(v); })
        .flag("--strict", "accepted for older scripts: a failure report always exits with 1",
              [&] { options.strict = true; })
        .section("Playback keys", playbackKeys);
    // Placed after the chain because the section is conditional: the playback keys come first,
    // then the window keys where there is a window.
    if (!nodeBuild)
        parser.section("Window keys", windowKeys);
    parser.section("Outputs", outputs);
    if (!nodeBuild)
        parser.section("Environment", environment);
    // The three texts describe, in this order, a run that ended badly, a usage error or a failure
    // of pelundo3 itself, and a normal end. The spaces after each line break indent the
    // continuation lines, so keep them when rewording.
    parser.section("Exit status",
                   cli::exitStatusSection(
                       "the program ended on one of its failure reports (shown on its screen, and\n"
                       "      told in English on standard error), its final save failed (the\n"
                       "      exchanged picture was not saved), or an output was lost",
                       "a usage error, or a failure of pelundo3 itself: the key script cannot be\n"
                       "      read or ends while the program waits for a key, an output cannot be\n"
                       "      written, no display",
                       "the program ended (its own ending, or the user stopped it)"));
    return parser;
}

// Gives a status when the command line itself settles the outcome, and an empty result when the
// options are ready for a run. Callers must test for the empty result before they use the options.
std::optional<int> parseCommandLine(const std::vector<std::string>& args, CommandLine& options,
                                    std::ostream& out, std::ostream& err) {
    // Drops whatever an earlier parse left, so an option that is not on this command line has its
    // default value. It has to come before the parser runs, since the handlers write into the same
    // object.
    options = CommandLine{};
    std::optional<int> status = commandLineParser(options).parse(args, out, err);
    // Standard input can be read through only once, so "-" may name the picture or the key script
    // but not both. The test waits until the parse is over because the two arguments may come in
    // either order, and it is skipped when the parse already gave a status. Each optional is
    // tested before its value is read.
    if (!status && options.picture && *options.picture == "-" && options.keysPath &&
        *options.keysPath == "-") {
        err << "pelundo3: the picture and the key script cannot both come from standard input\n";
        // The options are already filled at this point, but the status tells the caller not to
        // start a run with them.
        return cli::exitUsage;
    }
    return status;
}

} // namespace hostio
