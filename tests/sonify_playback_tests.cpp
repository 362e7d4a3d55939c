// Playback as the user meets it: whole headless runs of the program on a generated mode-13
// picture, observed through the tone log, the console and the companion file.

#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::readFileBytes;
using testing_support::runPelundo3;
using testing_support::ScratchDirectory;

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr std::size_t blockHeaderBytes = 7 + 4; // file header, then the block's widthBits, rowCount

// Mode-13 colour numbers, row by row.
struct Picture {
    std::vector<std::uint8_t> colours = std::vector<std::uint8_t>(screenWidth * screenHeight, 0);
    std::uint8_t& at(int x, int y) { return colours[y * screenWidth + x]; }
};

struct Point {
    int x = 0;
    int y = 0;
};

// How the picture is walked: the letters of the first four choice questions.
struct Walk {
    char vertical = 'A';
    char horizontal = 'S';
    char tileHeight = 'L';
    char order = 'R';

    bool rowStrips() const { return order == 'R'; }
    int tileRows() const { return tileHeight == 'A' ? 10 : 5; }
    int tilePixels() const { return 8 * tileRows(); }
    int tilesPerStrip() const { return rowStrips() ? screenWidth / 8 : screenHeight / tileRows(); }
    int strips() const { return rowStrips() ? screenHeight / tileRows() : screenWidth / 8; }
};

void PrintTo(const Walk& walk, std::ostream* out) {
    *out << walk.vertical << walk.horizontal << walk.tileHeight << walk.order;
}

// The pixels of one tile in visiting order, straight from the description of the walk: strips
// along the outer axis from the starting corner, tiles along the inner axis, and inside a tile
// one line per inner coordinate, walked along the outer axis alternately forwards and back.
std::vector<Point> tilePath(const Walk& walk, int strip, int tile) {
    const int yStart = walk.vertical == 'B' ? screenHeight - 1 : 0;
    const int yDir = walk.vertical == 'B' ? -1 : 1;
    const int xStart = walk.horizontal == 'D' ? screenWidth - 1 : 0;
    const int xDir = walk.horizontal == 'D' ? -1 : 1;
    const bool rows = walk.rowStrips();
    const int outerStart = rows ? yStart : xStart, outerDir = rows ? yDir : xDir;
    const int innerStart = rows ? xStart : yStart, innerDir = rows ? xDir : yDir;
    const int outerSize = rows ? walk.tileRows() : 8, innerSize = rows ? 8 : walk.tileRows();

    const int outerOrigin = outerStart + strip * outerDir * outerSize;
    const int innerOrigin = innerStart + tile * innerDir * innerSize;
    std::vector<Point> path;
    for (int line = 0; line < innerSize; ++line) {
        const int inner = innerOrigin + line * innerDir;
        for (int i = 0; i < outerSize; ++i) {
            const int along = line % 2 == 0 ? i : outerSize - 1 - i;
            const int outer = outerOrigin + along * outerDir;
            path.push_back(rows ? Point{inner, outer} : Point{outer, inner});
        }
    }
    return path;
}

// The answers of the settings dialogue.
struct Settings {
    std::string silence = "0";
    Walk walk;
    char band = 'R';
    char rhythm = 'S';
};

struct ToneCall {
    double timeSeconds = 0;
    int frequencyHz = 0;
    std::string duration; // as logged, %.9g
    int errorNumber = 0;
};

struct PlaybackRun {
    testing_support::ProcessResult process;
    std::vector<ToneCall> tones;
    std::vector<unsigned char> companion;
};

std::vector<ToneCall> parseToneLog(const std::string& text) {
    std::vector<ToneCall> tones;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ToneCall tone;
        fields >> tone.timeSeconds >> tone.frequencyHz >> tone.duration;
        if (!(fields >> tone.errorNumber))
            tone.errorNumber = 0;
        tones.push_back(tone);
    }
    return tones;
}

// A memory-image file of the whole mode-13 screen: 0xFD, segment 0xA000, offset 0, length.
std::vector<unsigned char> sourceImageFile(const Picture& picture) {
    const std::size_t length = picture.colours.size();
    std::vector<unsigned char> bytes(7 + length);
    bytes[0] = 0xFD;
    bytes[2] = 0xA0;
    bytes[5] = static_cast<unsigned char>(length & 0xFF);
    bytes[6] = static_cast<unsigned char>(length >> 8);
    std::copy(picture.colours.begin(), picture.colours.end(), bytes.begin() + 7);
    return bytes;
}

// Runs the whole program on the picture: mode 13, the settings, the two key waits of playback,
// then the keys for playback (timed ones are typed while it plays) and the keys after it.
PlaybackRun playSourceImage(const std::string& mode, const std::vector<unsigned char>& sourceImage,
                            const Settings& settings, const std::string& playbackKeys,
                            const std::string& keysAfter) {
    ScratchDirectory directory;
    testing_support::writeFileBytes(directory / "PELUNDO3.BSV", sourceImage);
    std::string script = mode + "{Enter}{Enter}{Enter}" + settings.silence + "{Enter}";
    for (char letter : {settings.walk.vertical, settings.walk.horizontal, settings.walk.tileHeight,
                        settings.walk.order, settings.band, settings.rhythm})
        script += std::string(1, letter) + "{Enter}";
    script += "{Enter}{Enter}" + playbackKeys + "{untimed}" + keysAfter;
    testing_support::writeFileBytes(directory / "keys.txt",
                                    std::vector<unsigned char>(script.begin(), script.end()));

    PlaybackRun run;
    run.process =
        runPelundo3({"--headless", "--keys", (directory / "keys.txt").string(), "--tones",
                     (directory / "tones.txt").string(), "--dir", directory.path().string()});
    run.tones = parseToneLog(testing_support::readFileText(directory / "tones.txt"));
    run.companion = readFileBytes(directory / "PELUNDO3.ZEL");
    return run;
}

PlaybackRun play(const Picture& picture, const Settings& settings,
                 const std::string& playbackKeys = "",
                 const std::string& keysAfter = "{Enter}{Enter}{Enter}") {
    return playSourceImage("13", sourceImageFile(picture), settings, playbackKeys, keysAfter);
}

// The tone log: the opening silence, then per strip its tile tones and its rest.
const ToneCall& tileTone(const PlaybackRun& run, const Walk& walk, int strip, int tile) {
    return run.tones.at(1 + strip * (walk.tilesPerStrip() + 1) + tile);
}
const ToneCall& restTone(const PlaybackRun& run, const Walk& walk, int strip) {
    return run.tones.at(1 + strip * (walk.tilesPerStrip() + 1) + walk.tilesPerStrip());
}

std::string ticks(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The companion file's pixels after the block header (mode 13: one byte per pixel).
std::vector<std::uint8_t> companionColours(const PlaybackRun& run) {
    if (run.companion.size() < blockHeaderBytes)
        return {};
    return {run.companion.begin() + blockHeaderBytes, run.companion.end()};
}

std::vector<std::uint8_t> parityExchanged(const Picture& picture) {
    std::vector<std::uint8_t> exchanged = picture.colours;
    for (std::uint8_t& colour : exchanged)
        colour ^= 1; // even up by one, odd down by one
    return exchanged;
}

const std::string stopReport = "STOP nel riga 8888 del modulo PELUNDO3 all'indirizzo ";

TEST(TilePath, MatchesTheWalksDescribedForTheStartingCorners) {
    const std::vector<Point> topLeft = tilePath({'A', 'S', 'L', 'R'}, 0, 0);
    const std::vector<Point> expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {1, 3}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(topLeft[i].x, expected[i].x);
        EXPECT_EQ(topLeft[i].y, expected[i].y);
    }
    EXPECT_EQ(topLeft.back().x, 7);
    EXPECT_EQ(tilePath({'A', 'S', 'L', 'R'}, 0, 1).front().x, 8);
    const std::vector<Point> bottomRight = tilePath({'B', 'D', 'A', 'R'}, 0, 0);
    EXPECT_EQ(bottomRight[0].x, 319);
    EXPECT_EQ(bottomRight[0].y, 199);
    EXPECT_EQ(bottomRight[1].y, 198);
    const std::vector<Point> columns = tilePath({'A', 'S', 'A', 'C'}, 0, 0);
    EXPECT_EQ(columns[1].x, 1);
    EXPECT_EQ(columns[1].y, 0);
}

class WalkOrder : public ::testing::TestWithParam<Walk> {};

// Three tiles (the first two of the first strip, the first of the second) are painted with
// colours rising by one along their expected path from a base of their own. With the narrow
// band and the serpentine rhythm such a tile lasts (base + N - 1) / 4 ticks, and any other order
// of its pixels adds to the steps and lasts longer. Every other tile is of colour 0.
TEST_P(WalkOrder, VisitsTheTilesAndTheirPixelsInOrderAndEveryPixelOnce) {
    const Walk walk = GetParam();
    const int n = walk.tilePixels();
    const std::vector<int> bases =
        n == 40 ? std::vector<int>{0, 60, 120} : std::vector<int>{0, 88, 176};
    const Point marked[3] = {{0, 0}, {0, 1}, {1, 0}}; // (strip, tile)
    Picture picture;
    for (int k = 0; k < 3; ++k) {
        const std::vector<Point> path = tilePath(walk, marked[k].x, marked[k].y);
        for (int i = 0; i < n; ++i)
            picture.at(path[i].x, path[i].y) = static_cast<std::uint8_t>(bases[k] + i);
    }
    Settings settings;
    settings.walk = walk;

    const PlaybackRun run = play(picture, settings);
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    ASSERT_EQ(run.tones.size(), std::size_t(1 + walk.strips() * (walk.tilesPerStrip() + 1)));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(tileTone(run, walk, marked[k].x, marked[k].y).duration,
                  ticks((bases[k] + n - 1) / 4.0))
            << "tile " << k;
    EXPECT_EQ(tileTone(run, walk, 0, 2).duration, ticks(n / 8));
    EXPECT_EQ(restTone(run, walk, 0).frequencyHz, 32767);
    EXPECT_EQ(restTone(run, walk, 0).duration, ticks(n / 8));
    EXPECT_EQ(companionColours(run), parityExchanged(picture));
}

std::string walkName(const ::testing::TestParamInfo<Walk>& info) {
    const Walk& w = info.param;
    return std::string{w.vertical, w.horizontal, w.tileHeight, w.order};
}

std::vector<Walk> everyWalk() {
    std::vector<Walk> walks;
    for (char vertical : {'B', 'A'})
        for (char horizontal : {'D', 'S'})
            for (char tileHeight : {'A', 'L'})
                for (char order : {'R', 'C'})
                    walks.push_back({vertical, horizontal, tileHeight, order});
    return walks;
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkOrder, ::testing::ValuesIn(everyWalk()), walkName);

// The tone of the second tile (x 8-15, rows 0-4, walked as "A", "S", "L", "R"); the first tile is
// filled with firstTileColour, the second with fill except count pixels of colour from path
// index `from`; keys typed at time 0 are taken after the first tone.
struct ToneCase {
    const char* name;
    std::string silence;
    char band;
    char rhythm;
    std::string keys;
    int fill;
    int colour;
    int from;
    int count;
    int firstTileColour;
    int frequencyHz;
    std::string duration;
};

void PrintTo(const ToneCase& tone, std::ostream* out) {
    *out << tone.name;
}

class TileTone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(TileTone, ComesFromTheMeasuresOfTheTile) {
    const ToneCase& c = GetParam();
    Settings settings;
    settings.silence = c.silence;
    settings.band = c.band;
    settings.rhythm = c.rhythm;
    Picture picture;
    for (const Point& p : tilePath(settings.walk, 0, 0))
        picture.at(p.x, p.y) = static_cast<std::uint8_t>(c.firstTileColour);
    const std::vector<Point> path = tilePath(settings.walk, 0, 1);
    for (int i = 0; i < int(path.size()); ++i)
        picture.at(path[i].x, path[i].y) =
            static_cast<std::uint8_t>(i >= c.from && i < c.from + c.count ? c.colour : c.fill);

    const PlaybackRun run = play(picture, settings, c.keys.empty() ? "" : "{at 0}" + c.keys);
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    ASSERT_GT(run.tones.size(), 2u);
    const ToneCall& tone = tileTone(run, settings.walk, 0, 1);
    EXPECT_EQ(tone.frequencyHz, c.frequencyHz);
    EXPECT_EQ(tone.duration, c.duration);
    EXPECT_EQ(tone.errorNumber, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, TileTone,
    ::testing::Values(
        // name, silence, band, rhythm, keys, fill, colour, from, count, first tile, Hz, ticks
        ToneCase{"SixteenDifferingPixelsSoundMiddleC", "0", 'R', 'S', "", 0, 1, 0, 16, 0, 262,
                 "0.5"},
        ToneCase{"SilenceTileIsALowToneAsLongAsARest", "0", 'R', 'S', "", 0, 0, 0, 0, 0, 104, "5"},
        ToneCase{"SilenceTileOfAColourCountsItsFirstStepFromZero", "7", 'R', 'S', "", 7, 0, 0, 0, 0,
                 104, "12"},
        ToneCase{"Octave0Pitch42IsBelow37Hz", "0", 'L', 'S', "0", 0, 42, 20, 1, 0, 32767, "21"},
        ToneCase{"Octave0Pitch43", "0", 'L', 'S', "0", 0, 43, 20, 1, 0, 39, "21.5"},
        ToneCase{"Octave0Pitch159", "0", 'L', 'S', "0", 0, 159, 20, 1, 0, 31609, "79.5"},
        ToneCase{"Octave0Pitch160IsTooHigh", "0", 'L', 'S', "0", 0, 160, 20, 1, 0, 32767, "80"},
        ToneCase{"Octave0SilenceTile", "0", 'R', 'S', "0", 0, 0, 0, 0, 0, 32767, "5"},
        ToneCase{"Octave1ThirtyDifferingPixels", "0", 'R', 'S', "1", 0, 1, 0, 30, 0, 32767, "0.5"},
        ToneCase{"Octave1ThirtyOneDifferingPixels", "0", 'R', 'S', "1", 0, 1, 0, 31, 0, 39, "0.5"},
        ToneCase{"Octave3Pitch6", "0", 'L', 'S', "3", 0, 6, 20, 1, 0, 32767, "3"},
        ToneCase{"Octave3Pitch7", "0", 'L', 'S', "3", 0, 7, 20, 1, 0, 39, "3.5"},
        ToneCase{"Octave4SilenceTile", "0", 'R', 'S', "4", 0, 0, 0, 0, 0, 52, "5"},
        ToneCase{"Octave9Pitch51", "0", 'L', 'S', "9", 0, 51, 20, 1, 0, 31609, "25.5"},
        ToneCase{"Octave9Pitch52IsTooHigh", "0", 'L', 'S', "9", 0, 52, 20, 1, 0, 32767, "26"},
        ToneCase{"DurationAbove65535BecomesZero", "-10000", 'R', 'G', "", 0, 0, 0, 0, 0, 1047, "0"},
        ToneCase{"GaussianSpreadOfASilenceTile", "0", 'L', 'G', "", 0, 0, 0, 0, 0, 104,
                 "14.1421356"},
        ToneCase{"GaussianSpreadOfAOneColourTileIsScaled", "0", 'L', 'G', "", 3, 0, 0, 0, 0, 32767,
                 "2.28553391"},
        ToneCase{"FailedSquareRootLeavesTheMeasureUnspread", "0.5", 'R', 'G', "", 0, 0, 0, 0, 7,
                 1047, "2.5"},
        ToneCase{"OverflowingFrequencyPlaysTheSubstitute", "0", 'L', 'S', "", 100, 0, 0, 0, 0,
                 32767, "25"}),
    [](const ::testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

struct FirstTileFailure {
    const char* name;
    std::string silence;
    char band;
    char rhythm;
    int colour;
    std::string report;
};

void PrintTo(const FirstTileFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class FirstTileFails : public ::testing::TestWithParam<FirstTileFailure> {};

// Before the trap is armed, a failure in the first tile ends the program with its report.
TEST_P(FirstTileFails, EndsTheProgramWithItsReport) {
    const FirstTileFailure& c = GetParam();
    Settings settings;
    settings.silence = c.silence;
    settings.band = c.band;
    settings.rhythm = c.rhythm;
    Picture picture;
    for (const Point& p : tilePath(settings.walk, 0, 0))
        picture.at(p.x, p.y) = static_cast<std::uint8_t>(c.colour);

    const PlaybackRun run = play(picture, settings);
    EXPECT_EQ(run.process.exitStatus, 1) << run.process.standardError;
    EXPECT_NE(run.process.standardOutput.find(c.report + " nel riga 0 del modulo PELUNDO3"),
              std::string::npos)
        << run.process.standardOutput;
    ASSERT_EQ(run.tones.size(), 1u);
    EXPECT_EQ(run.tones[0].frequencyHz, 0);
    EXPECT_EQ(run.tones[0].duration, "0");
}

INSTANTIATE_TEST_SUITE_P(Failures, FirstTileFails,
                         ::testing::Values(FirstTileFailure{"Overflow", "0", 'L', 'S', 100,
                                                            "Overflow"},
                                           FirstTileFailure{"SquareRoot", "0.5", 'R', 'G', 0,
                                                            "Chiamata di funzione non lecita"}),
                         [](const ::testing::TestParamInfo<FirstTileFailure>& info) {
                             return std::string(info.param.name);
                         });

const Walk defaultWalk;

// Durations of the first tiles of an all-colour-0 picture: 5 ticks times durationFactor.
std::vector<std::string> firstDurations(const PlaybackRun& run, int count) {
    std::vector<std::string> durations;
    for (int i = 0; i < count; ++i)
        durations.push_back(tileTone(run, defaultWalk, 0, i).duration);
    return durations;
}

TEST(PlaybackKeysDuringTheScan, MinusGoesDownToZeroAndBackToAnEighth) {
    const PlaybackRun run = play(Picture{}, Settings{}, "{at 0}---------");
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    EXPECT_EQ(firstDurations(run, 11),
              (std::vector<std::string>{"5", "4.375", "3.75", "3.125", "2.5", "1.875", "1.25",
                                        "0.625", "0", "0.625", "0.625"}));
    EXPECT_EQ(restTone(run, defaultWalk, 0).duration, "0.625");
}

TEST(PlaybackKeysDuringTheScan, PlusEightTimesDoublesAndStarRestores) {
    const PlaybackRun run = play(Picture{}, Settings{}, "{at 0}++++++++*");
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    EXPECT_EQ(firstDurations(run, 11),
              (std::vector<std::string>{"5", "5.625", "6.25", "6.875", "7.5", "8.125", "8.75",
                                        "9.375", "10", "5", "5"}));
}

TEST(PlaybackKeysDuringTheScan, DigitsSetTheOctaveAndOtherKeysAreIgnored) {
    const PlaybackRun run = play(Picture{}, Settings{}, "{at 0}7*{F1}{Left}x{Enter}09");
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    std::vector<int> frequencies;
    for (int i = 0; i < 10; ++i)
        frequencies.push_back(tileTone(run, defaultWalk, 0, i).frequencyHz);
    EXPECT_EQ(frequencies,
              (std::vector<int>{104, 415, 415, 415, 415, 415, 415, 32767, 1661, 1661}));
    EXPECT_EQ(firstDurations(run, 10), std::vector<std::string>(10, "5"));
}

// With durationFactor 0 a tile whose steps stay below N / 8 gets a negative zero duration, which
// the tone service refuses; the trap goes on with the next tile. Larger steps give duration 0.
TEST(PlaybackKeysDuringTheScan, DurationFactorZeroSilencesTilesAndRests) {
    Picture picture;
    const std::vector<Point> small = tilePath(defaultWalk, 0, 8);
    const std::vector<Point> large = tilePath(defaultWalk, 0, 9);
    for (int i = 0; i < 16; ++i) {
        picture.at(small[i].x, small[i].y) = 1;
        picture.at(large[i].x, large[i].y) = 9;
    }
    const PlaybackRun run = play(picture, Settings{}, "{at 0}--------");
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    const ToneCall& refused = tileTone(run, defaultWalk, 0, 8);
    EXPECT_EQ(refused.frequencyHz, 262);
    EXPECT_EQ(refused.duration, "-0");
    EXPECT_EQ(refused.errorNumber, 5);
    EXPECT_EQ(tileTone(run, defaultWalk, 0, 9).duration, "0");
    EXPECT_EQ(tileTone(run, defaultWalk, 0, 9).errorNumber, 0);
    EXPECT_EQ(tileTone(run, defaultWalk, 0, 10).duration, "0");
    EXPECT_EQ(restTone(run, defaultWalk, 0).duration, "0");
    EXPECT_EQ(run.tones.size(), std::size_t(1 + 40 * 41));
}

// Mode 2 (640 x 200, two colours, widthFactor 2): the starting term and the rests double, while
// the scaling still subtracts N / 8 before multiplying by widthFactor.
TEST(PlaybackDurations, WidthFactorScalesTilesAndRests) {
    // Rows in two banks of 0x2000 bytes, 80 bytes a row, the leftmost pixel in the highest bit.
    std::vector<unsigned char> image(7 + 0x2000 + 8000, 0);
    image[0] = 0xFD;
    image[1] = 0x00;
    image[2] = 0xB8;
    image[5] = static_cast<unsigned char>((image.size() - 7) & 0xFF);
    image[6] = static_cast<unsigned char>((image.size() - 7) >> 8);
    // The first 16 pixels of the second tile's path: columns 8-10 whole and (11, 4).
    for (int y = 0; y < 5; ++y)
        image[7 + 0x2000 * (y % 2) + 80 * (y / 2) + 1] = y == 4 ? 0xF0 : 0xE0;

    const PlaybackRun run = playSourceImage("2", image, Settings{}, "", "{Enter}{Enter}{Enter}");
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    ASSERT_EQ(run.tones.size(), std::size_t(1 + 40 * 81));
    EXPECT_EQ(run.tones[1].frequencyHz, 104);
    EXPECT_EQ(run.tones[1].duration, "10");
    EXPECT_EQ(run.tones[2].frequencyHz, 262);
    EXPECT_EQ(run.tones[2].duration, "3.5"); // (10 + 2 - 5) x 2 / 4
    EXPECT_EQ(run.tones[1 + 80].duration, "10");
}

Picture variedPicture() {
    Picture picture;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            picture.at(x, y) = static_cast<std::uint8_t>((x + 3 * y) & 0xFF);
    return picture;
}

TEST(PlaybackEnding, CompleteScanSavesThePictureWithEveryParityExchanged) {
    const Picture picture = variedPicture();
    const PlaybackRun run = play(picture, Settings{});
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    EXPECT_EQ(run.tones.size(), 1u + 1600u + 40u);
    EXPECT_EQ(companionColours(run), parityExchanged(picture));
    EXPECT_NE(run.process.standardOutput.find(stopReport), std::string::npos);
    for (const char* help :
         {"\"TASTI 0-9 per modificare il DO centrale (default = 5);\"",
          "\"con i TASTI + - aumenta o diminuisce la DURATA delle NOTE\"",
          "\"* la riporta al valore iniziale...\"", "\"ma / pone termine al programma.\"",
          "\"Premi qualche tasto...\"", "\"trasformerò l'immagine in SUONI!\""})
        EXPECT_NE(run.process.standardOutput.find(help), std::string::npos) << help;
}

TEST(PlaybackEnding, SlashMidScanEndsWithoutTheFinalSave) {
    const Picture picture = variedPicture();
    // After "/" the ending waits for two keys of its own.
    const PlaybackRun run = play(picture, Settings{}, "{at 1}/", "{Enter}{Enter}");
    ASSERT_EQ(run.process.exitStatus, 0) << run.process.standardError;
    EXPECT_GT(run.tones.size(), 2u);
    EXPECT_LT(run.tones.size(), 40u);
    EXPECT_EQ(companionColours(run), picture.colours);
    EXPECT_NE(run.process.standardOutput.find(stopReport), std::string::npos);
}

} // namespace
