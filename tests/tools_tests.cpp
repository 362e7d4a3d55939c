// The picture tools run as a user runs them: pictures made here, the import and export
// binaries, then the memory-image files and PNGs they leave.

#include "platform/display/display_modes.h"
#include "platform/display/palette.h"
#include "support/process.h"
#include "util/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>

using testing_support::readFileBytes;
using testing_support::runProcess;
using testing_support::ScratchDirectory;
using testing_support::writeFileBytes;

namespace {

using Bytes = std::vector<unsigned char>;

// Runs a tool from the directory the build names, so "import" starts pelundo3-import. A failing
// tool does not fail the test here; each caller checks the exit status and standard error it
// expects.
testing_support::ProcessResult runTool(const std::string& tool,
                                       const std::vector<std::string>& args) {
    return runProcess(std::string(PELUNDO3_TOOLS_DIR) + "/pelundo3-" + tool, args);
}

// ASSERT leaves only this function, so after a failed write the failure is recorded but the
// calling test goes on.
void writePicture(const std::filesystem::path& path, const hostio::RgbaImage& picture) {
    std::string error;
    ASSERT_TRUE(hostio::writePng(path, picture, error)) << error;
}

// ASSERT cannot be used in a function that returns a value, so a failed read is recorded and
// whatever the image then holds is returned.
hostio::RgbaImage readPicture(const std::filesystem::path& path) {
    hostio::RgbaImage picture;
    std::string error;
    EXPECT_TRUE(hostio::readPng(path, picture, error)) << error;
    return picture;
}

// Pixels have alpha in the top byte and red in the lowest: 0xFF000000 is opaque black and
// 0xFF0000FF opaque red.
hostio::RgbaImage filled(int width, int height, std::uint32_t rgba) {
    return {width, height, std::vector<std::uint32_t>(std::size_t(width) * height, rgba)};
}

// The adapter is held twice, as the enum for the palette and mode lookups here and as the word the
// --adapter option takes. The two must name the same adapter, or the test would compare against
// the wrong colours.
struct ModeCase {
    int mode;
    platform::Adapter adapter;
    const char* adapterName;
};

// Modes 5 and 6 are left out, as the bad-input test expects the tools to refuse them. Modes 3 and
// 4 stand with their own adapters; mode 3 with vga is one of the refused commands below.
const ModeCase everyMode[] = {
    {1, platform::Adapter::Vga, "vga"},           {2, platform::Adapter::Vga, "vga"},
    {3, platform::Adapter::Hercules, "hercules"}, {4, platform::Adapter::Olivetti, "olivetti"},
    {7, platform::Adapter::Vga, "vga"},           {8, platform::Adapter::Vga, "vga"},
    {9, platform::Adapter::Vga, "vga"},           {10, platform::Adapter::Vga, "vga"},
    {11, platform::Adapter::Vga, "vga"},          {12, platform::Adapter::Vga, "vga"},
    {13, platform::Adapter::Vga, "vga"},
};

// Test names must be unique and made of letters and digits. Each mode is listed once, so the
// number is enough: "mode13".
std::string nameOf(const ::testing::TestParamInfo<ModeCase>& info) {
    return "mode" + std::to_string(info.param.mode);
}

// The lookup's pointer is dereferenced unchecked, so a row of the table must pair a mode with an
// adapter that has it.
const platform::ModeInfo& infoOf(const ModeCase& m) {
    return *platform::findModeInfo(m.adapter, m.mode);
}

// A picture at the mode's own size of colours the mode shows, from a fixed sequence; where one
// file reaches every plane only colour 0 and the highest.
hostio::RgbaImage screenOfShownColours(const ModeCase& m) {
    const platform::ModeInfo& info = infoOf(m);
    std::vector<std::uint32_t> palette = platform::modePalette(m.adapter, info);
    // With 16 colours this leaves 0 and 15: a single file writes the same bits to every plane, so
    // a pixel has all its plane bits clear or all set.
    const bool twoColours = info.layout == platform::MemoryLayout::Planar;
    hostio::RgbaImage picture = filled(info.width, info.height, 0);
    // The fixed start gives the same picture on each run. The unsigned arithmetic below wraps at
    // 32 bits, which is well defined.
    std::uint32_t state = 12345;
    // The first 40 of every 97 pixels copy the one before: pixels 97 to 136 repeat pixel 96. Pixel
    // 0 has none before it and takes a palette colour. As 97 does not divide the row widths, the
    // runs start at other columns from row to row.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // The upper half of the state is used because the low bits of such a generator repeat
        // after short periods.
        int colour = int((state >> 16) % std::uint32_t(info.colourCount));
        if (twoColours)
            colour = colour % 2 ? info.colourCount - 1 : 0;
        // Runs of one colour as well as changes at every pixel.
        if (i % 97 < 40 && i > 0)
            picture.pixels[i] = picture.pixels[i - 1];
        else
            picture.pixels[i] = palette[std::size_t(colour)];
    }
    return picture;
}

// Drops the 7-byte header: a marker byte, then segment, offset and length as two bytes each, low
// byte first. The file must hold at least 7 bytes, so callers first assert that the tool
// succeeded.
Bytes dataOf(const Bytes& file) {
    return Bytes(file.begin() + 7, file.end());
}

} // namespace

// Holds no state of its own; each test makes its own scratch directory, so modes cannot see each
// other's files.
class EveryMode : public ::testing::TestWithParam<ModeCase> {};

// The picture has the mode's own size and only colours it shows, so scaling and dithering have
// nothing to change and the export must match it pixel for pixel. Importing that export must then
// give the same file again.
TEST_P(EveryMode, ExportShowsTheImportedColoursAndReimportGivesTheSameFile) {
    const ModeCase& m = GetParam();
    ScratchDirectory dir;
    hostio::RgbaImage picture = screenOfShownColours(m);
    writePicture(dir / "in.png", picture);
    std::string mode = std::to_string(m.mode);

    auto imported = runTool("import", {(dir / "in.png").string(), "--mode", mode, "--adapter",
                                       m.adapterName, "-o", (dir / "A.BSV").string()});
    ASSERT_EQ(imported.exitStatus, 0) << imported.standardError;
    auto exported = runTool("export", {(dir / "A.BSV").string(), "--mode", mode, "--adapter",
                                       m.adapterName, "-o", (dir / "shown.png").string()});
    ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
    hostio::RgbaImage shown = readPicture(dir / "shown.png");
    // The sizes are settled first, since equal pixel lists alone would not tell 320x200 from
    // 200x320.
    ASSERT_EQ(shown.width, picture.width);
    ASSERT_EQ(shown.height, picture.height);
    EXPECT_TRUE(shown.pixels == picture.pixels);

    auto reimported = runTool("import", {(dir / "shown.png").string(), "--mode", mode, "--adapter",
                                         m.adapterName, "-o", (dir / "B.BSV").string()});
    ASSERT_EQ(reimported.exitStatus, 0) << reimported.standardError;
    // Compares the whole files, header included.
    EXPECT_EQ(readFileBytes(dir / "A.BSV"), readFileBytes(dir / "B.BSV"));
}

// 37x23 is not a screen size, so the picture has to be scaled, and any border round it must come
// out as colour 0 too. No adapter is named, so for modes 3 and 4 the tool has only the mode number
// to go by.
TEST_P(EveryMode, ABlackPictureGivesAllZeroDisplayMemory) {
    const ModeCase& m = GetParam();
    ScratchDirectory dir;
    writePicture(dir / "black.png", filled(37, 23, 0xFF000000));
    auto result = runTool("import", {(dir / "black.png").string(), "--mode", std::to_string(m.mode),
                                     "-o", (dir / "B.BSV").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    Bytes data = dataOf(readFileBytes(dir / "B.BSV"));
    // all_of is true for an empty range, so a file without data would otherwise pass.
    ASSERT_FALSE(data.empty());
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](unsigned char b) { return b == 0; }));
}

// The suffix from nameOf shows the mode in a failing test's name, as in
// Tools/EveryMode.<test>/mode13.
INSTANTIATE_TEST_SUITE_P(Tools, EveryMode, ::testing::ValuesIn(everyMode), nameOf);

// Segment, offset and length are stored low byte first: mode 13 has segment 0xA000, offset 0 and
// length 0xFA00, which is 64,000. Mode 7's 0x1F40 is 8,000, one bit for each of 320x200 pixels, so
// the file holds a single plane's worth and not four.
TEST(Import, TheHeaderAddressesTheModesDisplayMemory) {
    struct Case {
        int mode;
        Bytes header;
    };
    for (const Case& c : {Case{13, {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA}},    // 64,000
                          Case{1, {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40}},     // 16,384
                          Case{3, {0xFD, 0x00, 0xB0, 0x00, 0x00, 0x00, 0x80}},     // 32,768
                          Case{7, {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x40, 0x1F}},     // 8,000
                          Case{11, {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x96}}}) { // 38,400
        ScratchDirectory dir;
        writePicture(dir / "p.png", filled(8, 8, 0xFF808080));
        auto result = runTool("import", {(dir / "p.png").string(), "--mode", std::to_string(c.mode),
                                         "-o", (dir / "P.BSV").string()});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        Bytes file = readFileBytes(dir / "P.BSV");
        // The next check copies seven bytes, so a shorter file must stop here.
        ASSERT_GE(file.size(), 7u);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 7), c.header) << "mode " << c.mode;
        // Rebuilds the length from its two bytes, for mode 13 0x00 | 0xFA << 8 = 64,000, so the
        // file must be 64,007 bytes, with nothing after the data.
        EXPECT_EQ(file.size(), 7u + (c.header[5] | c.header[6] << 8)) << "mode " << c.mode;
    }
}

// The picture has the mode's own size and dithering is off, so nothing moves the pixel or spreads
// it to its neighbours.
TEST(Import, APixelLandsWhereItsModeKeepsIt) {
    // One white pixel on black at (x, y); the byte and bit that must hold it.
    struct Case {
        int mode;
        int x, y;
        std::size_t byte;
        unsigned char value;
    };
    for (const Case& c : {Case{13, 5, 3, 320 * 3 + 5, 15},
                          Case{1, 5, 3, 0x2000 + 80 * 1 + 1, 0x03 << 4}, // 2 bits, second pixel
                          Case{2, 9, 2, 80 * 1 + 1, 0x40}, Case{11, 9, 479, 80 * 479 + 1, 0x40}}) {
        const platform::ModeInfo& info = *platform::findModeInfo(platform::Adapter::Vga, c.mode);
        ScratchDirectory dir;
        hostio::RgbaImage picture = filled(info.width, info.height, 0xFF000000);
        picture.pixels[std::size_t(c.y) * info.width + c.x] = 0xFFFFFFFF;
        writePicture(dir / "dot.png", picture);
        auto result =
            runTool("import", {(dir / "dot.png").string(), "--mode", std::to_string(c.mode),
                               "--no-dither", "-o", (dir / "D.BSV").string()});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        Bytes data = dataOf(readFileBytes(dir / "D.BSV"));
        ASSERT_GT(data.size(), c.byte);
        EXPECT_EQ(data[c.byte], c.value) << "mode " << c.mode;
        // All bytes but one are zero; with the exact value checked above, no other bit of the
        // screen is set.
        EXPECT_EQ(std::count(data.begin(), data.end(), 0), std::ptrdiff_t(data.size() - 1))
            << "mode " << c.mode;
    }
}

// The square should be 320 * 3/4 = 240 columns wide, leaving (320 - 240) / 2 = 40 black columns on
// the left. With --fill it must reach both sides instead.
TEST(Import, ASquarePictureKeepsItsShapeOnTheFourByThreeScreen) {
    // 320x200 pixels fill a 4:3 screen, so a square covers 3/4 of the width, centred.
    ScratchDirectory dir;
    writePicture(dir / "square.png", filled(90, 90, 0xFFFFFFFF));
    for (const char* framing : {"--fit", "--fill"}) {
        auto result = runTool("import", {(dir / "square.png").string(), "--mode", "13", framing,
                                         "-o", (dir / "S.BSV").string()});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        Bytes data = dataOf(readFileBytes(dir / "S.BSV"));
        ASSERT_EQ(data.size(), 64000u);
        // A column counts as lit when any of its 200 pixels is not colour 0.
        std::set<int> litColumns;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (data[std::size_t(y) * 320 + x] != 0)
                    litColumns.insert(x);
        if (std::string(framing) == "--fit") {
            ASSERT_EQ(litColumns.size(), 240u);
            EXPECT_EQ(*litColumns.begin(), 40);
        } else {
            // Lit columns alone could still have black rows at the top or bottom, so the next
            // check wants no zero pixel at all.
            EXPECT_EQ(litColumns.size(), 320u);
            EXPECT_EQ(std::count(data.begin(), data.end(), 0), 0);
        }
    }
}

TEST(Import, DitheringKeepsTheBrightnessOfAGrey) {
    // sRGB 188 is half the light of white: dithered to black and white, about half the pixels
    // are white; the nearest colour alone makes them all white.
    ScratchDirectory dir;
    // 0xBC is 188. The size is mode 11's own, so the share of white comes from the dithering and
    // not from scaling.
    writePicture(dir / "grey.png", filled(640, 480, 0xFFBCBCBC));
    // Mode 11 has one bit per pixel and a set bit is white, so the set bits over 640 * 480 =
    // 307,200 are the white share. The lambda returns a number, so it uses EXPECT where a test
    // body would use ASSERT.
    auto whiteShare = [&](const char* dithering) {
        auto result = runTool("import", {(dir / "grey.png").string(), "--mode", "11", dithering,
                                         "-o", (dir / "G.BSV").string()});
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        Bytes data = dataOf(readFileBytes(dir / "G.BSV"));
        std::size_t bits = 0;
        for (unsigned char b : data)
            bits += std::size_t(std::popcount(b));
        return double(bits) / (640.0 * 480.0);
    };
    // The tolerance allows 147,456 to 159,744 white pixels.
    EXPECT_NEAR(whiteShare("--dither"), 0.5, 0.02);
    EXPECT_EQ(whiteShare("--no-dither"), 1.0);
}

TEST(Import, ModesThatShowTwoColoursGetTwoColoursAndSaySo) {
    ScratchDirectory dir;
    hostio::RgbaImage picture = filled(64, 48, 0);
    // The large odd multiplier scatters neighbouring pixels over the 24 bits of colour, while the
    // top byte keeps them opaque.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = 0xFF000000u | std::uint32_t(i * 2654435761u & 0xFFFFFF);
    writePicture(dir / "colours.png", picture);
    auto imported = runTool(
        "import", {(dir / "colours.png").string(), "--mode", "8", "-o", (dir / "C.BSV").string()});
    ASSERT_EQ(imported.exitStatus, 0);
    // The notice comes on standard error although the status is 0: the picture is imported, with
    // fewer colours.
    EXPECT_NE(imported.standardError.find("only colours 0 and 15"), std::string::npos)
        << imported.standardError;
    auto exported = runTool(
        "export", {(dir / "C.BSV").string(), "--mode", "8", "-o", (dir / "c.png").string()});
    ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
    std::set<std::uint32_t> shown;
    for (std::uint32_t pixel : readPicture(dir / "c.png").pixels)
        shown.insert(pixel);
    // Comparing sets demands that both colours occur, not only that no third one does.
    EXPECT_EQ(shown, (std::set<std::uint32_t>{0xFF000000, 0xFFFFFFFF}));
}

TEST(Export, AScreenBlockFileIsDrawnAsTheSavedScreen) {
    // Companion files as the program saves them: a whole-screen block behind any segment.
    struct Case {
        int mode;
        int planes;
        int planeRowBytes;
    };
    // Mode 13 has one plane with a byte per pixel, 320 to a row. Mode 8 has four planes of one bit
    // per pixel, 640 / 8 = 80 bytes a row each.
    for (const Case& c : {Case{13, 1, 320}, Case{8, 4, 80}}) {
        const platform::ModeInfo& info = *platform::findModeInfo(platform::Adapter::Vga, c.mode);
        // The block opens with the width in bits and the height in pixels, low byte first. At 8
        // bits a pixel, a width of 320 is 2560, 0x0A00, stored as 00 0A.
        const unsigned widthBits = unsigned(info.width * info.bitsPerPixel);
        // Stripes 8 pixels wide that step one colour per line: pixel (17, 3) has colour 2 + 3 = 5.
        // The same function fills the block and checks the export.
        auto colourAt = [&](int x, int y) { return (x / 8 + y) % info.colourCount; };
        Bytes block = {std::uint8_t(widthBits), std::uint8_t(widthBits >> 8),
                       std::uint8_t(info.height), std::uint8_t(info.height >> 8)};
        // The order is part of the format: each line holds all its planes, one after the other,
        // before the next line starts.
        for (int y = 0; y < info.height; ++y)
            for (int p = 0; p < c.planes; ++p)
                for (int k = 0; k < c.planeRowBytes; ++k) {
                    if (c.planes == 1) {
                        block.push_back(std::uint8_t(colourAt(k, y)));
                        continue;
                    }
                    unsigned char bits = 0;
                    // Earlier pixels are shifted up, so the leftmost ends in the top bit. Colour 5
                    // sets planes 0 and 2, so its eight pixels give the plane bytes FF, 00, FF,
                    // 00.
                    for (int b = 0; b < 8; ++b)
                        bits = std::uint8_t(bits << 1 | ((colourAt(k * 8 + b, y) >> p) & 1));
                    block.push_back(bits);
                }
        // Both blocks are 4 + 64,000 bytes, which still fits 16 bits.
        const auto length = std::uint16_t(block.size());
        Bytes file(7 + block.size());
        // Segment 0x1C4A is none of the display segments the import writes, so the export cannot
        // count on one of those.
        const Bytes header = {
            0xFD, 0x4A, 0x1C, 0, 0, std::uint8_t(length), std::uint8_t(length >> 8)};
        std::copy(header.begin(), header.end(), file.begin());
        std::copy(block.begin(), block.end(), file.begin() + 7);
        ScratchDirectory dir;
        writeFileBytes(dir / "PELUNDO3.ZEL", file);
        auto result = runTool("export", {(dir / "PELUNDO3.ZEL").string(), "--mode",
                                         std::to_string(c.mode), "-o", (dir / "z.png").string()});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        hostio::RgbaImage shown = readPicture(dir / "z.png");
        ASSERT_EQ(shown.width, info.width);
        ASSERT_EQ(shown.height, info.height);
        std::vector<std::uint32_t> palette = platform::modePalette(info);
        // Counting the wrong pixels gives one failure per mode rather than one per pixel.
        std::size_t wrong = 0;
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x)
                wrong += shown.pixels[std::size_t(y) * info.width + x] !=
                         palette[std::size_t(colourAt(x, y))];
        EXPECT_EQ(wrong, 0u) << "mode " << c.mode;
    }
}

TEST(Sample, ThePictureIsTheSameOnEveryRun) {
    ScratchDirectory dir;
    ASSERT_EQ(runTool("sample", {"-o", (dir / "a.png").string()}).exitStatus, 0);
    ASSERT_EQ(runTool("sample", {"-o", (dir / "b.png").string()}).exitStatus, 0);
    // Comparing the files and not just the pixels means the PNG encoding has to repeat as well.
    EXPECT_EQ(readFileBytes(dir / "a.png"), readFileBytes(dir / "b.png"));
    hostio::RgbaImage sample = readPicture(dir / "a.png");
    EXPECT_EQ(sample.width, 640);
    EXPECT_EQ(sample.height, 480);
}

// Bad input: one line on standard error, status 1 (2 for a wrong command), and no file left.
TEST(BadInput, FailsWithOneLineAndLeavesNoFile) {
    ScratchDirectory dir;
    writePicture(dir / "good.png", filled(4, 4, 0xFF808080));
    writeFileBytes(dir / "text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    Bytes truncated = readFileBytes(dir / "good.png");
    // Half the file still starts with the PNG signature, so unlike text.png it fails only once
    // reading is under way.
    truncated.resize(truncated.size() / 2);
    writeFileBytes(dir / "truncated.png", truncated);
    // The header promises 0x0010 = 16 bytes of data, but two follow.
    writeFileBytes(dir / "short.bsv", Bytes{0xFD, 0x00, 0xA0, 0x00, 0x00, 0x10, 0x00, 1, 2});
    // A 100x100 24-bit BMP whose pixels stop after ten bytes.
    Bytes bmp = {'B', 'M', 0, 0,   0, 0, 0, 0,   0, 0, 54, 0, 0, 0,  40,
                 0,   0,   0, 100, 0, 0, 0, 100, 0, 0, 0,  1, 0, 24, 0};
    // The header takes 54 bytes; 100 rows of 300 bytes should follow it.
    bmp.resize(54, 0);
    bmp.resize(54 + 10, 0x80);
    writeFileBytes(dir / "truncated.bmp", bmp);
    // Output goes to a directory of its own, so a partial file left by a tool shows up as the
    // directory not being empty.
    std::filesystem::create_directory(dir / "out");
    const std::string out = (dir / "out" / "OUT.FILE").string();
    const std::string good = (dir / "good.png").string();
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        int status; // 1: the work failed; 2: the command was wrong
    };
    // The cases with status 2 also fix the order of checks: export gets a PNG with mode 6, and a
    // short file without -o, and must still answer 2, so the command is judged before the file's
    // contents. "13x" checks that the whole argument has to be a number.
    const Case cases[] = {
        {"import", {(dir / "missing.png").string(), "--mode", "13", "-o", out}, 1},
        {"import", {(dir / "text.png").string(), "--mode", "13", "-o", out}, 1},
        {"import", {(dir / "truncated.png").string(), "--mode", "13", "-o", out}, 1},
        {"import", {(dir / "truncated.bmp").string(), "--mode", "13", "-o", out}, 1},
        {"import", {good, "--mode", "5", "-o", out}, 2},
        {"import", {good, "--mode", "0", "-o", out}, 2},
        {"import", {good, "--mode", "14", "-o", out}, 2},
        {"import", {good, "--mode", "13x", "-o", out}, 2},
        {"import", {good, "-o", out}, 2},
        {"import", {good, "--mode", "3", "--adapter", "vga", "-o", out}, 2},
        {"import", {good, "--mode", "13", "-o", (dir / "nowhere" / "P.BSV").string()}, 1},
        {"import", {good, "--mode", "13", "-o", (dir / "out").string()}, 1},
        {"import", {(dir / "out").string(), "--mode", "13", "-o", out}, 1}, // a directory
        {"import", {"/dev/zero", "--mode", "13", "-o", out}, 1},            // endless
        {"export", {(dir / "out").string(), "--mode", "13", "-o", out}, 1},
        {"export", {(dir / "missing.bsv").string(), "--mode", "13", "-o", out}, 1},
        {"export", {(dir / "short.bsv").string(), "--mode", "13", "-o", out}, 1},
        {"export", {good, "--mode", "6", "-o", out}, 2},
        {"export", {(dir / "short.bsv").string(), "--mode", "13"}, 2},
    };
    for (const Case& c : cases) {
        // The command line is rebuilt only to label failures, as the cases share one loop.
        std::string command = c.tool;
        for (const std::string& arg : c.args)
            command += " " + arg;
        auto result = runTool(c.tool, c.args);
        EXPECT_EQ(result.exitStatus, c.status) << command;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with the tool's name.
        EXPECT_EQ(result.standardError.rfind("pelundo3-" + std::string(c.tool) + ": ", 0), 0u)
            << command << "\n"
            << result.standardError;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
            << command << "\n"
            << result.standardError;
        // Checked after each case, so the first command listed as failing is the one that left
        // something.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << command;
    }
}

// The imported picture as the program shows and saves it: the companion file of a headless run
// shows the same pixels as the picture file.
TEST(Import, TheProgramSavesTheImportedPictureAsImported) {
    for (const ModeCase& m :
         {ModeCase{13, platform::Adapter::Vga, "vga"}, ModeCase{1, platform::Adapter::Vga, "vga"},
          ModeCase{8, platform::Adapter::Vga, "vga"},
          ModeCase{11, platform::Adapter::Vga, "vga"}}) {
        ScratchDirectory dir;
        const std::string mode = std::to_string(m.mode);
        writePicture(dir / "in.png", screenOfShownColours(m));
        ASSERT_EQ(runTool("import", {(dir / "in.png").string(), "--mode", mode, "-o",
                                     (dir / "PELUNDO3.BSV").string()})
                      .exitStatus,
                  0);
        // The scratch directory is the program's working place: it finds PELUNDO3.BSV there, and
        // the first input is the mode number. PELUNDO3.ZEL is not written by this test, so it has
        // to come from the run.
        auto run = testing_support::runPelundo3(
            {"--keys", "-", "--dir", dir.path().string(), "--adapter", m.adapterName},
            mode + "{Enter}{Enter}{Enter}{Ctrl+C}");
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        for (const char* file : {"PELUNDO3.BSV", "PELUNDO3.ZEL"}) {
            auto exported = runTool("export", {(dir / file).string(), "--mode", mode, "-o",
                                               (dir / (std::string(file) + ".png")).string()});
            ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
        }
        EXPECT_TRUE(readPicture(dir / "PELUNDO3.ZEL.png").pixels ==
                    readPicture(dir / "in.png").pixels)
            << "mode " << m.mode;
        // Exported after the run, so this also shows that the picture file still holds the picture
        // once the program has ended.
        EXPECT_TRUE(readPicture(dir / "PELUNDO3.BSV.png").pixels ==
                    readPicture(dir / "in.png").pixels)
            << "mode " << m.mode;
    }
}

// A PNG that cannot be written is told in the tool's one line; the PNG library adds none.
TEST(Export, AFailedWriteIsOneLine) {
    ScratchDirectory dir;
    Bytes picture = {0xFD, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFA};
    // The values vary from pixel to pixel so that the PNG does not shrink to a few bytes. The
    // largest product, 63,999 * 7919, is about 507 million and fits an int.
    for (int i = 0; i < 64000; ++i)
        picture.push_back(static_cast<unsigned char>((i * 7919) ^ (i >> 3)));
    writeFileBytes(dir / "P.BSV", picture);
    // A shell is needed for the redirection: "-o -" writes to standard output, and /dev/full fails
    // each write with "No space left on device". The quotes keep a path with spaces in one piece.
    auto run = runProcess("/bin/sh",
                          {"-c", std::string(PELUNDO3_TOOLS_DIR) + "/pelundo3-export '" +
                                     (dir / "P.BSV").string() + "' --mode 13 -o - > /dev/full"});
    EXPECT_EQ(run.exitStatus, 1);
    // Compared whole, so any further line, from a library for instance, fails the test.
    EXPECT_EQ(run.standardError,
              "pelundo3-export: cannot write standard output: No space left on device\n");
}

// --music: each 8x5 tile holds one run of pixels not of colour 0, along the scan's walk (each
// column down, the next up), as long as the picture is light there, of one colour of 1 to 7.
TEST(Import, MusicHalftonesTheLightnessInOneRunPerTile) {
    ScratchDirectory dir;
    hostio::RgbaImage picture = filled(320, 200, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Runs from 0 at x = 0 to exactly 255 at x = 319.
            auto grey = static_cast<std::uint32_t>(x * 255 / 319);
            // A red top half, a grey bottom half, both darker to the left.
            std::uint32_t greenBlue = y < 100 ? 0 : grey;
            // Red is the lowest byte, so with green and blue at 0 the top half is pure red, and
            // with all three equal the bottom half is grey.
            picture.pixels[std::size_t(y) * 320 + x] =
                0xFF000000u | greenBlue << 16 | greenBlue << 8 | grey;
        }
    writePicture(dir / "gradient.png", picture);
    auto run = runTool("import", {(dir / "gradient.png").string(), "--mode", "13", "--music", "-o",
                                  (dir / "MUSIC.BSV").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    Bytes data = dataOf(readFileBytes(dir / "MUSIC.BSV"));
    ASSERT_EQ(data.size(), 64000u);
    // 40 rows of 40 tiles cover the 320x200 screen.
    for (int cellY = 0; cellY < 40; ++cellY) {
        int before = 0;
        for (int cellX = 0; cellX < 40; ++cellX) {
            std::vector<int> walk;
            for (int i = 0; i < 40; ++i) {
                // Even columns go down and odd ones up: i = 4 is column 0, row 4, and i = 5 is
                // column 1, row 4, right beside it. Each step therefore goes to a touching pixel.
                int column = i / 5, row = column % 2 == 0 ? i % 5 : 4 - i % 5;
                walk.push_back(data[std::size_t(cellY * 5 + row) * 320 + cellX * 8 + column]);
            }
            // The count of lit pixels is also where the run must end: the first lit entries have
            // to share one colour and the rest be 0, so a gap or a second run fails.
            auto lit = static_cast<int>(
                std::count_if(walk.begin(), walk.end(), [](int c) { return c != 0; }));
            SCOPED_TRACE(std::to_string(cellX) + "," + std::to_string(cellY));
            EXPECT_TRUE(std::all_of(walk.begin(), walk.begin() + lit,
                                    [&](int c) { return c == walk[0] && c >= 1 && c <= 7; }));
            EXPECT_TRUE(std::all_of(walk.begin() + lit, walk.end(), [](int c) { return c == 0; }));
            // The count starts again at 0 for each row of tiles, and the lower bound of 1 demands
            // a lit pixel even in the black tile at the left.
            EXPECT_GE(lit, std::max(before, 1)); // lighter to the right, never none
            before = lit;
        }
        if (cellY >= 20) {
            // Only the grey half is checked, as pure red is darker than white and need not fill
            // its tile's 40 pixels.
            EXPECT_GE(before, 38); // white at the right edge
        }
    }
    // The red half takes red (4), the grey half the light grey (7).
    EXPECT_EQ(data[std::size_t(50) * 320 + 312], 4);
    // Column 312 is 39 * 8 and row 150 is 30 * 5, the first pixel of the last tile's walk, so it
    // is lit however short the run is.
    EXPECT_EQ(data[std::size_t(150) * 320 + 312], 7);
}
