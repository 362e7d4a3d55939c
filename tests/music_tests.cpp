// The played music as files: the MIDI file read back by an independent reader against the tone
// queue's timeline, the sound formats, the tile list, the piano roll and the bad paths.

#include "music/midi_file.h"
#include "music/piano_roll.h"
#include "music/timeline.h"
#include "platform/base/host.h"
#include "platform/speaker/speaker.h"
#include "support/golden_image.h"
#include "support/process.h"
#include "support/tone_log_replay.h"
#include "util/png_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using testing_support::replayToneLog;
using testing_support::runPelundo3;
using testing_support::ScratchDirectory;

namespace {

// A mode-13 picture whose tiles of 8x5 have from 0 to 40 pixels of colours 1-15, so that the
// narrow band plays many pitches and the serpentine rhythm many lengths.
void writeTilePicture(const fs::path& path) {
    std::vector<unsigned char> bytes = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
    bytes.resize(7 + 64000, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int tileX = x / 8, tileY = y / 5;
            int lit = (tileX * 7 + tileY * 3) % 41;
            int inTile = (y % 5) * 8 + x % 8;
            if (inTile < lit)
                bytes[7 + std::size_t(y) * 320 + x] =
                    static_cast<unsigned char>(1 + (tileX + tileY + inTile) % 15);
        }
    testing_support::writeFileBytes(path, bytes);
}

// The whole dialogue, then live keys: octaves 7, 9 (tones above the highest MIDI note), 0
// (the inaudible substitute) and 5; nine "-" and a "+" (one tile at length 0: a stop that cuts
// the sounding tone, and a new tone at once); "+" presses for a longer piece.
std::string playbackKeys(const std::string& live) {
    return "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}"
           "{Enter}{Enter}" +
           live + "{untimed}{Enter}{Enter}{Enter}";
}

const std::string liveKeys = "{at 2}7{at 4}9{at 6}0{at 8}5{at 10}---------+";

struct Sound {
    SF_INFO info{};
    std::vector<std::int16_t> samples;
};

Sound readSound(const fs::path& path) {
    Sound sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (!file)
        return sound;
    sound.samples.resize(static_cast<std::size_t>(sound.info.frames));
    sound.samples.resize(
        static_cast<std::size_t>(sf_read_short(file, sound.samples.data(), sound.info.frames)));
    sf_close(file);
    return sound;
}

// Runs the check of tests/midi_check.py; its report on failure.
::testing::AssertionResult midiMatchesTimeline(const fs::path& midi,
                                               const std::vector<music::PlayedTone>& tones,
                                               double recordingSeconds, const fs::path& scratch) {
    fs::path expected = scratch / "expected.txt";
    {
        std::ofstream out(expected);
        char line[96];
        for (const music::PlayedTone& tone : tones) {
            std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", tone.startSeconds, tone.endSeconds,
                          tone.frequencyHz);
            out << line;
        }
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.9f", recordingSeconds);
    auto check = testing_support::runProcess(
        "/usr/bin/python3", {std::string(PELUNDO3_SOURCE_DIR) + "/tests/midi_check.py",
                             midi.string(), expected.string(), seconds, "PELUNDO3.BSV"});
    if (check.exitStatus == 0)
        return ::testing::AssertionSuccess() << check.standardOutput;
    return ::testing::AssertionFailure() << check.standardOutput << check.standardError;
}

} // namespace

TEST(MidiFile, ReadBackByAnIndependentReaderItFollowsTheToneQueue) {
    ScratchDirectory dir;
    writeTilePicture(dir / "PELUNDO3.BSV");
    auto run = runPelundo3({"--keys", "-", "--dir", dir.path().string(), "--midi",
                            (dir / "music.mid").string(), "--wav", (dir / "music.wav").string(),
                            "--tones", (dir / "tones.txt").string()},
                           playbackKeys(liveKeys));
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    Sound wav = readSound(dir / "music.wav");
    ASSERT_GT(wav.samples.size(), 48000u * 60);
    double recordingSeconds = static_cast<double>(wav.samples.size()) / 48000;
    std::vector<music::PlayedTone> tones =
        replayToneLog(testing_support::readFileText(dir / "tones.txt"), recordingSeconds);

    // The run holds what the check is for: a stop cutting a tone short with a tone right
    // after it, tones above the highest MIDI note, and the inaudible substitute.
    bool aboveMidi = false;
    for (const music::PlayedTone& tone : tones)
        aboveMidi = aboveMidi || !music::midiPitchOf(tone.frequencyHz);
    EXPECT_TRUE(aboveMidi);
    std::string log = testing_support::readFileText(dir / "tones.txt");
    EXPECT_NE(log.find(" 0\n"), std::string::npos) << "no stop in the run";
    EXPECT_NE(log.find(" 32767 "), std::string::npos);

    EXPECT_TRUE(midiMatchesTimeline(dir / "music.mid", tones, recordingSeconds, dir.path()));
}

TEST(MidiFile, AHalfHourPieceEndsWithinOneTickOfItsRecording) {
    ScratchDirectory dir;
    writeTilePicture(dir / "PELUNDO3.BSV");
    // Twelve "+": the note length factor 2.5 makes the piece about half an hour long.
    auto run = runPelundo3({"--keys", "-", "--dir", dir.path().string(), "--midi",
                            (dir / "music.mid").string(), "--wav", (dir / "music.wav").string(),
                            "--tones", (dir / "tones.txt").string()},
                           playbackKeys("{at 1}++++++++++++"));
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    Sound wav = readSound(dir / "music.wav");
    double recordingSeconds = static_cast<double>(wav.samples.size()) / 48000;
    EXPECT_GT(recordingSeconds, 25 * 60.0);
    std::vector<music::PlayedTone> tones =
        replayToneLog(testing_support::readFileText(dir / "tones.txt"), recordingSeconds);
    EXPECT_TRUE(midiMatchesTimeline(dir / "music.mid", tones, recordingSeconds, dir.path()));
}

namespace {

// A short run: playback stopped with "/" twenty seconds in.
const std::string shortRunKeys = playbackKeys("{at 20}/");

std::size_t filesIn(const fs::path& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory))
        ++count;
    return count;
}

} // namespace

TEST(AudioFile, FlacHoldsExactlyTheWavSamplesOggItsLengthAndStandardOutputAWholeWav) {
    ScratchDirectory dir;
    writeTilePicture(dir / "PELUNDO3.BSV");
    auto runWith = [&](const std::vector<std::string>& outputs) {
        std::vector<std::string> args = {"--keys", "-", "--dir", dir.path().string()};
        args.insert(args.end(), outputs.begin(), outputs.end());
        return runPelundo3(args, shortRunKeys);
    };
    auto files = runWith({"--wav", (dir / "a.wav").string(), "--audio", (dir / "a.flac").string()});
    ASSERT_EQ(files.exitStatus, 0) << files.standardError;
    EXPECT_FALSE(files.standardOutput.empty()); // the transcript
    auto ogg = runWith({"--audio", (dir / "a.OGG").string()});
    ASSERT_EQ(ogg.exitStatus, 0) << ogg.standardError;
    auto piped = runWith({"--audio", "-"});
    ASSERT_EQ(piped.exitStatus, 0) << piped.standardError;

    Sound wav = readSound(dir / "a.wav");
    ASSERT_GT(wav.samples.size(), 48000u * 20);
    Sound flac = readSound(dir / "a.flac");
    EXPECT_EQ(flac.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_TRUE(flac.samples == wav.samples);
    Sound vorbis = readSound(dir / "a.OGG");
    EXPECT_EQ(vorbis.info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    EXPECT_EQ(vorbis.info.frames, wav.info.frames);
    // Standard output, a pipe here, holds a streamed WAV alone: a 44-byte header whose sizes
    // say "as long as it goes", then exactly the samples of the --wav file.
    ASSERT_EQ(piped.standardOutput.size(), 44 + 2 * wav.samples.size());
    EXPECT_EQ(piped.standardOutput.substr(0, 4), "RIFF");
    std::vector<std::int16_t> pipedSamples(wav.samples.size());
    std::memcpy(pipedSamples.data(), piped.standardOutput.data() + 44, 2 * pipedSamples.size());
    EXPECT_TRUE(pipedSamples == wav.samples);
    testing_support::writeFileBytes(
        dir / "piped.wav",
        std::vector<unsigned char>(piped.standardOutput.begin(), piped.standardOutput.end()));
    auto stat = testing_support::runProcess(
        "/bin/sh", {"-c", "sox -t wav - -n stat < '" + (dir / "piped.wav").string() + "' 2>&1"});
    EXPECT_NE(
        stat.standardOutput.find(
            "Samples read:" + std::string(18 - std::to_string(wav.samples.size()).size(), ' ') +
            std::to_string(wav.samples.size())),
        std::string::npos)
        << stat.standardOutput;
}

TEST(TileList, EachTileAtItsToneStartWithItsRectangleFrequencyAndDuration) {
    struct Case {
        const char* answers; // vertical, horizontal, height, order
        int firstX, firstY, secondX, secondY, width, height;
    };
    for (const Case& c :
         {Case{"ASLR", 0, 0, 8, 0, 8, 5}, Case{"BDAC", 312, 190, 312, 180, 8, 10}}) {
        SCOPED_TRACE(c.answers);
        ScratchDirectory dir;
        writeTilePicture(dir / "PELUNDO3.BSV");
        std::string keys = "13{Enter}{Enter}{Enter}0{Enter}";
        for (const char* a = c.answers; *a; ++a)
            keys += std::string(1, *a) + "{Enter}";
        keys += "R{Enter}S{Enter}{Enter}{Enter}{untimed}{Enter}{Enter}{Enter}";
        auto run =
            runPelundo3({"--keys", "-", "--dir", dir.path().string(), "--tiles",
                         (dir / "tiles.txt").string(), "--tones", (dir / "tones.txt").string()},
                        keys);
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        std::string log = testing_support::readFileText(dir / "tones.txt");
        std::vector<music::PlayedTone> tones = replayToneLog(log, 1e9);
        std::istringstream lines(testing_support::readFileText(dir / "tiles.txt"));
        std::string line;
        std::vector<std::vector<double>> tiles;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<double> values(7);
            for (double& v : values)
                fields >> v;
            tiles.push_back(values);
        }
        ASSERT_EQ(tiles.size(), 64000u / (c.width * c.height));
        EXPECT_EQ(tiles[0],
                  (std::vector<double>{0, double(c.firstX), double(c.firstY), double(c.width),
                                       double(c.height), tiles[0][5], tiles[0][6]}));
        EXPECT_EQ(tiles[1][1], c.secondX);
        EXPECT_EQ(tiles[1][2], c.secondY);
        // Every tile starts when a tone of its frequency starts (the tones are tile tones and
        // rests, in order).
        std::size_t tone = 0;
        for (const auto& tile : tiles) {
            double hz = platform::soundingFrequencyHz(static_cast<int>(tile[5]));
            while (tone < tones.size() && tones[tone].startSeconds < tile[0] - 1e-6)
                ++tone;
            ASSERT_LT(tone, tones.size());
            EXPECT_NEAR(tones[tone].startSeconds, tile[0], 1e-6);
            if (hz < 20000) {
                EXPECT_DOUBLE_EQ(tones[tone].frequencyHz, hz);
            }
        }
    }
}

TEST(PianoRoll, ASmallScriptedPieceAsTheGoldenPicture) {
    // Middle C and the notes around it, a chromatic run, a low and a high tone, one above the
    // highest MIDI note (not drawn), silences, and two live key changes, over 70 s.
    std::vector<music::PlayedTone> tones;
    double t = 0.5;
    for (int step = 0; step < 24; ++step) {
        double hz = platform::soundingFrequencyHz(
            static_cast<int>(std::lround(261.63 * std::exp2(step / 12.0))));
        tones.push_back({t, t + 0.4, hz});
        t += 0.6;
    }
    tones.push_back({20, 25, platform::soundingFrequencyHz(65)});
    tones.push_back({25, 30, platform::soundingFrequencyHz(4186)});
    tones.push_back({30, 40, platform::soundingFrequencyHz(15000)});
    for (int i = 0; i < 50; ++i)
        tones.push_back(
            {40 + i * 0.5, 40.3 + i * 0.5, platform::soundingFrequencyHz(200 + (i * 37) % 600)});
    std::vector<music::ControlMark> marks(2);
    marks[0].timeSeconds = 10;
    marks[0].lengthChanged = true;
    marks[0].durationFactor = 0.5;
    marks[1].timeSeconds = 40;
    marks[1].octaveChanged = true;
    marks[1].octave = 7;
    music::RollImage roll = music::pianoRoll(tones, marks, 70);
    EXPECT_EQ(roll.width, 32 + 1400 + 8); // a column per 50 ms
    ScratchDirectory dir;
    hostio::RgbaImage image{roll.width, roll.height, roll.pixels};
    std::string error;
    ASSERT_TRUE(hostio::writePng(dir / "roll.png", image, error)) << error;
    EXPECT_TRUE(testing_support::matchesGolden(dir / "roll.png", "roll-small"));

    // A long piece keeps within the width cap.
    EXPECT_EQ(music::rollSecondsPerColumn(12 * 3600.0), 15);
    EXPECT_LE(music::pianoRoll({}, {}, 12 * 3600.0).width, 32 + music::rollMostColumns + 8);
}

// The time labels of a long piece stand at one regular step across the whole roll, never
// where room happened to be left by the label before.
TEST(PianoRoll, ALongPieceLabelsItsTimeAxisAtRegularSteps) {
    const std::uint32_t labelText = 0xFFDED6D2; // the roll's text colour
    for (double hours : {0.5, 3.0, 12.0}) {
        music::RollImage roll = music::pianoRoll({}, {}, hours * 3600);
        // The columns where a label begins: text in the label row after a gap of 16 pixels
        // (within the few blank columns a glyph may begin with).
        std::vector<int> starts;
        int lastText = -100;
        for (int x = 0; x < roll.width; ++x) {
            bool textHere = false;
            for (int y = 1; y < 9; ++y)
                textHere = textHere || roll.pixels[std::size_t(y) * roll.width + x] == labelText;
            if (textHere && x - lastText > 16)
                starts.push_back(x);
            if (textHere)
                lastText = x;
        }
        ASSERT_GE(starts.size(), 3u) << hours << " h";
        const int step = starts[1] - starts[0];
        for (std::size_t i = 1; i < starts.size(); ++i)
            EXPECT_NEAR(starts[i] - starts[i - 1], step, 3) << hours << " h, label " << i;
    }
}

TEST(MusicOutputs, ABadPathFailsAtStartWithOneLineAndNothingIsLeftAtAnyExit) {
    ScratchDirectory dir;
    writeTilePicture(dir / "PELUNDO3.BSV");
    fs::create_directory(dir / "out");
    struct Case {
        std::vector<std::string> outputs;
        std::string keys;
        std::string message;
    };
    const std::string out = (dir / "out").string();
    for (const Case& c : {
             Case{{"--midi", out + "/missing/a.mid"},
                  shortRunKeys,
                  "pelundo3: cannot write the MIDI file"},
             Case{{"--roll", "/proc/pelundo3-roll.png"},
                  shortRunKeys,
                  "pelundo3: cannot write the piano roll"},
             Case{{"--tiles", out + "/missing/t.txt"},
                  shortRunKeys,
                  "pelundo3: cannot write the tile list"},
             Case{{"--audio", out + "/missing/a.flac"},
                  shortRunKeys,
                  "pelundo3: cannot write the FLAC file"},
             Case{{"--audio", out + "/a.mp3"},
                  shortRunKeys,
                  "pelundo3: cannot tell the sound format"},
             // The key script ends while the program waits: every output opened is removed.
             Case{{"--midi", out + "/a.mid", "--roll", out + "/r.png", "--tiles", out + "/t.txt",
                   "--audio", out + "/a.ogg"},
                  "13{Enter}",
                  "pelundo3: the key script ended while the program waits for a key"},
         }) {
        SCOPED_TRACE(c.outputs[1]);
        std::vector<std::string> args = {"--keys", "-", "--dir", dir.path().string()};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        auto run = runPelundo3(args, c.keys);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.standardError.rfind(c.message, 0), 0u) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        if (c.keys == shortRunKeys) {
            EXPECT_EQ(run.standardOutput, ""); // refused before the program ran
        }
        EXPECT_EQ(filesIn(dir / "out"), 0u);
        EXPECT_FALSE(fs::exists(dir / "PELUNDO3.ZEL"));
    }
}

TEST(RenderProgress, OnStandardErrorWhenItIsATerminalAndNeverElse) {
    ScratchDirectory dir;
    writeTilePicture(dir / "PELUNDO3.BSV");
    {
        std::ofstream keys(dir / "keys.txt");
        keys << playbackKeys("");
    }
    // script(1) gives the run a terminal; standard output goes away, standard error stays on it.
    auto onTerminal = testing_support::runProcess("/usr/bin/script",
                                                  {"-qec",
                                                   std::string(PELUNDO3_BINARY) + " --keys '" +
                                                       (dir / "keys.txt").string() + "' --dir '" +
                                                       dir.path().string() + "' > /dev/null",
                                                   "/dev/null"});
    ASSERT_EQ(onTerminal.exitStatus, 0) << onTerminal.standardOutput;
    EXPECT_NE(onTerminal.standardOutput.find("pelundo3: tile 1 of 1600, 0:00:00 of music rendered"),
              std::string::npos)
        << onTerminal.standardOutput;
    EXPECT_NE(onTerminal.standardOutput.find("\rpelundo3: rendered 1:01:11 of music"),
              std::string::npos)
        << onTerminal.standardOutput;

    auto piped = runPelundo3({"--keys", (dir / "keys.txt").string(), "--dir", dir.path().string()});
    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.standardError, "");
}
