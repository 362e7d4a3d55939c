// The composer, judged by the unchanged program: its pictures played headless, the tone log
// read back note by note; the MIDI reader on good and damaged files; the tile designer's
// exactness; the photo's likeness; bad input.

#include "compose/composition.h"
#include "compose/music_terms.h"
#include "compose/photo_guide.h"
#include "compose/tile_design.h"
#include "music/midi_reader.h"
#include "picture/colour_mapping.h"
#include "picture/tool_modes.h"
#include "platform/base/host.h"
#include "platform/speaker/speaker.h"
#include "support/midi_builder.h"
#include "support/process.h"
#include "support/tone_log_line.h"
#include "util/png_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace testing_support;

const std::string composer = std::string(PELUNDO3_TOOLS_DIR) + "/pelundo3-compose";

std::vector<LoggedTone> playedTones(const std::filesystem::path& dir, const std::string& keys,
                                    const std::string& adapter = "vga") {
    writeFileBytes(dir / "keys.txt", {keys.begin(), keys.end()});
    ProcessResult run =
        runPelundo3({"--headless", "--adapter", adapter, "--dir", dir.string(), "--keys",
                     (dir / "keys.txt").string(), "--tones", (dir / "tones.txt").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    std::istringstream lines(readFileText(dir / "tones.txt"));
    std::vector<LoggedTone> tones;
    for (std::string line; std::getline(lines, line);)
        tones.push_back(parseToneLogLine(line));
    return tones;
}

// A tone as heard: its pitch and when it starts and ends (rests run into the note before).
struct Heard {
    int frequencyHz;
    double start;
    double length; // to the next tile tone's start
};

// The tile tones in order, timed by what the speaker makes of each duration, the strip rests
// (32767 Hz) added to the tone before them.
std::vector<Heard> heardTones(const std::vector<LoggedTone>& tones) {
    std::vector<Heard> heard;
    double now = 0;
    for (std::size_t i = 1; i < tones.size(); ++i) { // the first is the scan's (0, 0)
        const double length = platform::toneLengthSeconds(tones[i].durationTicks);
        if (tones[i].frequencyHz == 32767 && !heard.empty())
            heard.back().length += length;
        else
            heard.push_back({tones[i].frequencyHz, now, length});
        now += length;
    }
    return heard;
}

double cents(double hz, int note) {
    return 1200 * std::log2(hz / (440 * std::exp2((note - 69) / 12.0)));
}

// The notes heard, matched to the melody in order: each note is the tile tones at its pitch
// that follow one another until its length is reached (a note too long for one tile takes
// several, which the speaker plays unbroken as the frequency stays).
struct HeardNote {
    int frequencyHz;
    double start;
    double length;
};
std::vector<HeardNote> matchNotes(const std::vector<Heard>& heard,
                                  const std::vector<double>& lengths, double tolerance) {
    std::vector<HeardNote> notes;
    std::size_t i = 0;
    for (double length : lengths) {
        if (i >= heard.size())
            break;
        HeardNote note{heard[i].frequencyHz, heard[i].start, 0};
        while (i < heard.size() && heard[i].frequencyHz == note.frequencyHz) {
            note.length += heard[i++].length;
            if (note.length >= length - tolerance)
                break;
        }
        notes.push_back(note);
    }
    return notes;
}

struct PlayedMode {
    int mode;
    double tolerance; // seconds: a tile's length moves in quarter ticks at 320 pixels a row,
                      // in half ticks at 640
    // Whether the tune also has notes beyond the tiles (moved by octaves to the lowest and
    // highest pitch measures): in two colours those tiles have one or two lengths only.
    bool extremes;
};

class ComposedMelody : public ::testing::TestWithParam<PlayedMode> {};

TEST_P(ComposedMelody, TheProgramPlaysEveryNoteInTuneAndInTime) {
    const PlayedMode p = GetParam();
    ScratchDirectory dir;
    // Fra Martino, with an A1 and a C7 beyond the tiles (moved by octaves) and a chord.
    std::vector<BeatNote> tune = fraMartino();
    if (p.extremes)
        tune.insert(tune.begin() + 3, {{33, 1}, {96, 1}});
    writeFileBytes(dir / "tune.mid", melodyFile(tune, 132));
    ProcessResult made = runProcess(composer, {"--melody", (dir / "tune.mid").string(), "--mode",
                                               std::to_string(p.mode), "--once", "-o",
                                               (dir / "PELUNDO3.BSV").string(), "--keys-out",
                                               (dir / "keys.txt").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.standardError;
    EXPECT_NE(made.standardOutput.find(p.extremes ? "2 moved by octaves" : "0 moved by octaves"),
              std::string::npos)
        << made.standardOutput;

    const std::vector<Heard> heard =
        heardTones(playedTones(dir.path(), readFileText(dir / "keys.txt")));
    std::vector<double> lengths;
    for (const BeatNote& note : tune)
        lengths.push_back(note.beats * 60 / 132);
    const std::vector<HeardNote> notes = matchNotes(heard, lengths, p.tolerance);
    ASSERT_EQ(notes.size(), tune.size());
    for (std::size_t i = 0; i < tune.size(); ++i) {
        int note = tune[i].pitch;
        while (note < 45)
            note += 12;
        while (note > 84)
            note -= 12;
        const double sounding = platform::soundingFrequencyHz(notes[i].frequencyHz);
        // From D3 up the timer's divisor keeps every note within 5 cents; below, the
        // program's whole hertz are the bound.
        if (note >= 50)
            EXPECT_LE(std::abs(cents(sounding, note)), 5.0) << "note " << i;
        else
            EXPECT_EQ(notes[i].frequencyHz, std::lround(440 * std::exp2((note - 69) / 12.0)))
                << "note " << i;
        // Every note but the last, whose end the picture's remaining tiles follow.
        if (i + 1 < tune.size()) {
            EXPECT_NEAR(notes[i + 1].start - notes[i].start, lengths[i], p.tolerance)
                << "note " << i;
            double asked = 0;
            for (std::size_t j = 0; j <= i; ++j)
                asked += lengths[j];
            EXPECT_NEAR(notes[i + 1].start, asked, compose::noteDriftBound)
                << "onset of note " << i + 1;
        }
    }
    // --once: after the melody, the shortest tiles of the lowest note (110 Hz), every one
    // short but for the strips' rests.
    std::size_t after = 0;
    for (const Heard& tone : heard)
        if (tone.start > notes.back().start + lengths.back() + p.tolerance) {
            ++after;
            EXPECT_EQ(tone.frequencyHz, 110) << "at " << tone.start;
            EXPECT_LT(tone.length, 0.9) << "at " << tone.start;
        }
    EXPECT_GT(after, 100u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ComposedMelody,
                         ::testing::Values(PlayedMode{13, 0.010, true}, PlayedMode{1, 0.010, true},
                                           PlayedMode{2, 0.025, false},
                                           PlayedMode{11, 0.025, false}),
                         [](const auto& info) { return "mode" + std::to_string(info.param.mode); });

// A photo-like test picture at the mode 13 screen's size: a sky, hills and a sun, with noise.
hostio::RgbaImage testPhoto(int width, int height) {
    hostio::RgbaImage image{width, height, {}};
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            const int noise = static_cast<int>(seed >> 27) - 16;
            const bool hill = y > height / 2 + 30 * std::sin(x * 0.03);
            const bool sun = std::hypot(x - width * 0.7, y - height * 0.25) < height / 8.0;
            int r = sun ? 250 : hill ? 40 + y / 4 : 90 + y / 2;
            int g = sun ? 230 : hill ? 120 + (x % 37) : 140 + y / 2;
            int b = sun ? 120 : hill ? 40 : 220;
            auto c = [&](int v) {
                return static_cast<std::uint32_t>(std::clamp(v + noise, 0, 255));
            };
            image.pixels.push_back(0xFF000000u | c(b) << 16 | c(g) << 8 | c(r));
        }
    return image;
}

struct ScaleCase {
    const char* scale;
    const char* key;
    std::vector<int> classes;
};

TEST(ComposedPhoto, ItsMelodyKeepsTheScaleTheGridAndAPace) {
    ScratchDirectory dir;
    std::string error;
    ASSERT_TRUE(hostio::writePng(dir / "photo.png", testPhoto(320, 200), error)) << error;
    const std::vector<ScaleCase> cases = {{"major", "C", {0, 2, 4, 5, 7, 9, 11}},
                                          {"minor", "A", {9, 11, 0, 2, 4, 5, 7}},
                                          {"pentatonic", "G", {7, 9, 11, 2, 4}},
                                          {"blues", "E", {4, 7, 9, 10, 11, 2}}};
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.scale);
        ProcessResult made = runProcess(
            composer, {"--picture", (dir / "photo.png").string(), "--scale", c.scale, "--key",
                       c.key, "--tempo", "100", "--lengths", "1/2,1,2", "-o",
                       (dir / "PELUNDO3.BSV").string(), "--keys-out", (dir / "keys.txt").string()});
        ASSERT_EQ(made.exitStatus, 0) << made.standardError;
        const std::vector<Heard> heard =
            heardTones(playedTones(dir.path(), readFileText(dir / "keys.txt")));
        ASSERT_FALSE(heard.empty());
        std::set<int> pitches;
        double total = 0;
        // A note the scanner split round a strip's end is two tones of one pitch.
        std::vector<Heard> notes;
        auto onGrid = [](double length) {
            double nearest = 1e9;
            for (double beats : {0.5, 1.0, 2.0})
                nearest = std::min(nearest, std::abs(length - beats * 0.6));
            return nearest;
        };
        for (const Heard& tone : heard) {
            if (!notes.empty() && notes.back().frequencyHz == tone.frequencyHz &&
                onGrid(notes.back().length) > 0.010)
                notes.back().length += tone.length;
            else
                notes.push_back(tone);
        }
        for (const Heard& tone : notes) {
            const int note = static_cast<int>(std::lround(
                69 + 12 * std::log2(platform::soundingFrequencyHz(tone.frequencyHz) / 440)));
            pitches.insert(note);
            EXPECT_TRUE(std::count(c.classes.begin(), c.classes.end(), note % 12)) << note;
            EXPECT_LE(onGrid(tone.length), 0.010) << "a note of " << tone.length << " s";
            total += tone.length;
        }
        const double perSecond = notes.size() / total;
        EXPECT_GE(perSecond, 1.0);
        EXPECT_LE(perSecond, 8.0);
        EXPECT_GE(pitches.size(), 7u);
    }
}

// A melody drawn from a photo is phrased: no two notes in a row of one pitch (no tile is
// silent, so they would be heard as one held note), each strip a phrase that closes on the
// tonic or the fifth where the strip's rest follows; where every note is one tile (256
// colours), a phrase of whole 4-beat bars. The same photo and choices give the same picture.
struct PhraseCase {
    int mode;
    const char* scale;
    int key;
};

TEST(ComposedPhoto, ItsMelodyMovesAndIsPhrasedInWholeBars) {
    const std::vector<PhraseCase> cases = {
        {13, "major", 0}, {13, "minor", 9}, {1, "pentatonic", 7}, {1, "blues", 4}};
    const double beat = 60.0 / 100;
    for (const PhraseCase& c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " in mode " + std::to_string(c.mode));
        compose::ComposeRequest request;
        request.mode = c.mode;
        request.photo = testPhoto(320, 200);
        request.scale = *compose::scaleSteps(c.scale);
        request.key = c.key;
        request.tempo = 100;
        compose::Composition made;
        std::string error;
        ASSERT_TRUE(compose::composePicture(request, made, error)) << error;
        compose::Composition again;
        ASSERT_TRUE(compose::composePicture(request, again, error)) << error;
        EXPECT_EQ(made.screen, again.screen) << "the same photo and choices, another picture";

        const int perStrip = 40;
        int previousPitch = -1, previousNote = -1;
        for (std::size_t t = 0; t < made.tiles.size(); ++t) {
            const compose::PlannedTile& tile = made.tiles[t];
            if (tile.note != previousNote) {
                EXPECT_NE(tile.pitchMeasure, previousPitch)
                    << "two notes of one pitch at tile " << t;
                previousPitch = tile.pitchMeasure;
                previousNote = tile.note;
            }
            if ((t + 1) % perStrip == 0) {
                const int pitchClass =
                    (compose::noteOfPitchMeasure(tile.pitchMeasure) - c.key + 12) % 12;
                EXPECT_TRUE(pitchClass == 0 || pitchClass == 7) << "strip " << t / perStrip;
            }
        }

        if (c.mode != 13)
            continue;
        // Played: each strip, its rest included, lasts whole bars, within the 10 ms each of
        // its notes may stray from the grid.
        ScratchDirectory dir;
        writeFileBytes(dir / "PELUNDO3.BSV", picture::encodeMemoryImage(made.picture));
        const std::vector<LoggedTone> tones = playedTones(dir.path(), made.keyScript);
        double strip = 0;
        int notes = 0, strips = 0, lastFrequency = -1;
        for (std::size_t i = 1; i < tones.size(); ++i) {
            strip += platform::toneLengthSeconds(tones[i].durationTicks);
            if (tones[i].frequencyHz != 32767) {
                notes += tones[i].frequencyHz != lastFrequency;
                lastFrequency = tones[i].frequencyHz;
                continue;
            }
            const double bars = strip / (4 * beat);
            EXPECT_NEAR(bars, std::round(bars), notes * 0.010 / (4 * beat))
                << "strip " << strips << " of " << notes << " notes";
            strip = 0;
            notes = 0;
            lastFrequency = -1;
            ++strips;
        }
        EXPECT_EQ(strips, 40);
    }
}

// The lightness of the mode 13 screen of colour numbers, and of the photo, pixel by pixel.
std::vector<float> screenLightness(const std::vector<int>& screen) {
    platform::Display display(platform::Adapter::Vga);
    display.setMode(13);
    const auto palette = picture::shownColours(display);
    std::vector<float> out;
    for (int colour : screen)
        out.push_back(picture::toOklab(picture::toLinear(palette[colour]))[0]);
    return out;
}

TEST(ComposedPhoto, AMelodyWithAPhotoLooksLikeThePhoto) {
    const hostio::RgbaImage photo = testPhoto(320, 200);
    std::vector<float> photoLightness;
    for (std::uint32_t pixel : photo.pixels)
        photoLightness.push_back(picture::toOklab(picture::toLinear(
            {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
             static_cast<std::uint8_t>(pixel >> 16)}))[0]);
    compose::ComposeRequest request;
    request.midi = melodyFile(fraMartino());
    compose::Composition plain, withPhoto;
    std::string error;
    ASSERT_TRUE(compose::composePicture(request, plain, error)) << error;
    request.photo = photo;
    ASSERT_TRUE(compose::composePicture(request, withPhoto, error)) << error;
    const double alone =
        compose::structuralSimilarity(screenLightness(plain.screen), photoLightness, 320, 200);
    const double followed =
        compose::structuralSimilarity(screenLightness(withPhoto.screen), photoLightness, 320, 200);
    EXPECT_GT(followed, alone + 0.05) << "alone " << alone << ", with the photo " << followed;
    // The photo changes how the tiles look, never how they sound.
    ASSERT_EQ(plain.tiles.size(), withPhoto.tiles.size());
    for (std::size_t t = 0; t < plain.tiles.size(); ++t) {
        EXPECT_EQ(plain.tiles[t].pitchMeasure, withPhoto.tiles[t].pitchMeasure);
        EXPECT_EQ(plain.tiles[t].steps, withPhoto.tiles[t].steps);
    }
}

TEST(ComposedMelody, TheTempoKeysDropNoTile) {
    ScratchDirectory dir;
    writeFileBytes(dir / "tune.mid", melodyFile(fraMartino()));
    ProcessResult made = runProcess(composer, {"--melody", (dir / "tune.mid").string(), "-o",
                                               (dir / "PELUNDO3.BSV").string(), "--keys-out",
                                               (dir / "keys.txt").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.standardError;
    EXPECT_NE(made.standardOutput.find("up to 4 presses of -"), std::string::npos);
    std::string keys = readFileText(dir / "keys.txt");
    // The README's and the demo's faster tempos, typed a second into the piece.
    for (const char* faster : {"--", "----"}) {
        std::string timed = keys;
        const std::size_t playing = timed.find("S{Enter}\n{Enter}{Enter}\n") + 24;
        timed.insert(playing, std::string("{at 1}") + faster + "{untimed}");
        for (const LoggedTone& tone : playedTones(dir.path(), timed))
            EXPECT_EQ(tone.errorNumber, 0) << faster << " at " << tone.atSeconds;
    }
}

TEST(TileDesign, EveryReachableStepSumIsDesignedExactly) {
    const std::vector<compose::ColourLadder> ladders = {{1, 255}, {1, 3}, {1, 1}, {15, 1}};
    for (const auto& ladder : ladders)
        for (int n : {40, 80})
            for (int k = 1; k <= n; ++k) {
                const compose::StepSums sums(k, n, ladder.count);
                for (int units = 1; units <= std::min(sums.largest(), 600); ++units) {
                    if (!sums.reachable(units))
                        continue;
                    const auto colours = compose::designTile(k, units * ladder.unit, n, ladder);
                    ASSERT_EQ(colours.size(), std::size_t(n));
                    const auto measures = compose::measureTile(colours.data(), n);
                    ASSERT_EQ(measures.pitchMeasure, k) << ladder.count << " " << n << " " << units;
                    ASSERT_EQ(measures.steps, units * ladder.unit) << ladder.count << " " << k;
                }
            }
}

TEST(MidiReader, ReadsTempoChangesChordsRunningStatusAndTheBusiestTrack) {
    TrackWriter tempo;
    tempo.tempo(0, 120);
    tempo.tempo(960, 60); // from the third beat on, a beat lasts a second
    TrackWriter melody;
    melody.raw({0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7}); // a system-exclusive message
    melody.raw({0x00, 0xFF, 0x03, 0x02, 'h', 'i'});   // a track name
    melody.note(0, 60, 480);                          // beat 1
    melody.on(0, 64, 80);                             // beat 2, a chord: 64 and 67 together
    melody.on(0, 67, 80);
    melody.on(480, 64, 0);
    melody.on(0, 67, 0);
    melody.note(0, 72, 480); // beat 3, at the slower tempo
    melody.note(0, 74, 480); // beat 4
    TrackWriter bass;
    bass.note(0, 36, 1920);
    Bytes file = midiHeader(1, 3, 480);
    for (const Bytes& part : {tempo.finish(), bass.finish(), melody.finish()})
        file.insert(file.end(), part.begin(), part.end());

    music::MidiMelody read;
    std::string error;
    ASSERT_TRUE(music::readMidiMelody(file, 0, read, error)) << error;
    EXPECT_EQ(read.track, 3);
    EXPECT_EQ(read.chordsReduced, 1);
    ASSERT_EQ(read.notes.size(), 4u);
    const double onsets[] = {0, 0.5, 1.0, 2.0};
    const int pitches[] = {60, 67, 72, 74};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(read.notes[i].onsetSeconds, onsets[i], 1e-9) << i;
        EXPECT_EQ(read.notes[i].pitch, pitches[i]) << i;
    }
    EXPECT_NEAR(read.notes[3].endSeconds, 3.0, 1e-9);
    ASSERT_TRUE(music::readMidiMelody(file, 2, read, error)) << error;
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0].pitch, 36);
}

TEST(MidiReader, RefusesDamagedFilesWithAReasonAndReadsNoByteBeyondThem) {
    const Bytes good = melodyFile(fraMartino());
    Bytes noNotes = midiHeader(0, 1, 480);
    TrackWriter empty;
    empty.tempo(0, 100);
    for (std::uint8_t b : empty.finish())
        noNotes.push_back(b);
    Bytes format2 = good;
    format2[9] = 2;
    Bytes longNumber = midiHeader(0, 1, 480);
    for (std::uint8_t b : chunk("MTrk", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 80}))
        longNumber.push_back(b);
    Bytes noStatus = midiHeader(0, 1, 480);
    for (std::uint8_t b : chunk("MTrk", {0x00, 60, 80}))
        noStatus.push_back(b);
    struct Case {
        const char* what;
        Bytes bytes;
        int track;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 0, "not a MIDI file"},
        {"a PNG", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, 0, "not a MIDI file"},
        {"no notes", noNotes, 0, "no notes"},
        {"format 2", format2, 0, "format 2"},
        {"a number of five bytes", longNumber, 0, "damaged"},
        {"data before any status", noStatus, 0, "damaged"},
        {"a track it lacks", good, 3, "no track 3"},
    };
    for (const Case& c : cases) {
        music::MidiMelody read;
        std::string error;
        EXPECT_FALSE(music::readMidiMelody(c.bytes, c.track, read, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // Every cut of a good file is refused as truncated, or read as far as it is whole.
    for (std::size_t size = 0; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + size);
        music::MidiMelody read;
        std::string error;
        if (!music::readMidiMelody(cut, 0, read, error)) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Composer, BadInputIsOneLineAndWritesNoFile) {
    ScratchDirectory dir;
    Bytes truncated = melodyFile(fraMartino());
    truncated.resize(truncated.size() / 2);
    writeFileBytes(dir / "cut.mid", truncated);
    Bytes noNotes = midiHeader(0, 1, 480);
    for (std::uint8_t b : TrackWriter().finish())
        noNotes.push_back(b);
    writeFileBytes(dir / "silent.mid", noNotes);
    writeFileBytes(dir / "tune.mid", melodyFile(fraMartino()));
    writeFileBytes(dir / "photo.png", {'n', 'o', 't'});
    const std::string cut = (dir / "cut.mid").string(), tune = (dir / "tune.mid").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--melody", cut}, 1, "truncated"},
        {{"--melody", (dir / "silent.mid").string()}, 1, "no notes"},
        {{"--melody", (dir / "missing.mid").string()}, 1, "missing.mid"},
        {{"--picture", (dir / "photo.png").string()}, 1, "photo.png"},
        {{"--melody", tune, "--mode", "3"}, 2, "does not play mode 3"},
        {{"--melody", tune, "--mode", "12"}, 2, "does not play mode 12"},
        {{"--melody", tune, "--scale", "lydian-augmented"}, 2, "unknown scale"},
        {{"--picture", tune, "--range", "C5-C4"}, 2, "is empty"},
        {{"--picture", tune, "--scale", "pentatonic", "--range", "F4-F#4"},
         2,
         "no note of the scale"},
        {{"--picture", tune, "--range", "C1-C4"}, 2, "A2 to E9"},
        {{"--melody", tune, "--lengths", "0"}, 2, "--lengths"},
        {{}, 2, "nothing to compose from"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(),
                    {"-o", (dir / "OUT.BSV").string(), "--keys-out", (dir / "keys.txt").string()});
        ProcessResult run = runProcess(composer, args);
        const std::string line = run.standardError;
        EXPECT_EQ(run.exitStatus, c.status) << line;
        EXPECT_EQ(line.rfind("pelundo3-compose: ", 0), 0u) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_FALSE(std::filesystem::exists(dir / "OUT.BSV")) << line;
        EXPECT_FALSE(std::filesystem::exists(dir / "keys.txt")) << line;
    }
}

} // namespace
