// The display adapter: modes on each adapter, pixels through the display-memory layout of each
// mode, screen blocks captured and drawn, the failures, text cells, frames and colours.

#include "platform/base/attached_host.h"
#include "platform/base/cp437.h"
#include "platform/base/errors.h"
#include "platform/base/null_host.h"
#include "platform/console/console.h"
#include "platform/display/cell_font.h"
#include "platform/display/display.h"
#include "platform/display/display_modes.h"
#include "platform/display/font_build/psf_font.h"
#include "platform/display/palette.h"
#include "platform/display/screen_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using platform::Adapter;
using platform::BlockAction;
using platform::display;
using platform::Service;
using Bytes = std::vector<std::uint8_t>;

// Number and service are compared together, so a right number raised by the wrong service still
// fails a test. The default value, number 0 and Service::None, stands for an action that did not
// fail.
struct Failure {
    int number = 0;
    Service service = Service::None;
    bool operator==(const Failure&) const = default;
};

// Runs the action and turns a NumberedError into a comparable value. An action that returns
// normally gives the default Failure, so "no error" can be compared too. Exceptions of other types
// are not caught here and fail the test on their own.
Failure failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::NumberedError& error) {
        return {error.number(), error.service()};
    }
    return {};
}

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// Failure. The service is converted to unsigned so that it prints as a number whatever its
// underlying type.
void PrintTo(const Failure& failure, std::ostream* out) {
    *out << "error " << failure.number << " service " << unsigned(failure.service);
}

// One mode on one adapter, with the facts the program relies on.
struct ModeCase {
    Adapter adapter;
    int mode;
    int width;
    int height;
    int colours;
    int textColumns;
    int textRows;
    // Real-mode segment that tests pass to writeDisplayMemory to reach this mode's picture.
    std::uint16_t segment;
    // Size of a full-screen block: 4 header bytes plus every row of every plane. Mode 9 with 16
    // colours gives 4 + 350 rows * 4 planes * 80 bytes = 112004, and with 4 colours, so 2 planes,
    // 56004.
    std::size_t fullBlockBytes;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << platform::adapterName(c.adapter) << " mode " << c.mode;
}

// Mode 9 is listed twice because its colour count depends on the adapter: 16 on Vga but 4 on Ega,
// which halves the block. The other modes stand here once, on one adapter that offers them.
const std::vector<ModeCase> graphicsModes{
    {Adapter::Vga, 1, 320, 200, 4, 40, 25, 0xB800, 16004},
    {Adapter::Vga, 2, 640, 200, 2, 80, 25, 0xB800, 16004},
    {Adapter::Hercules, 3, 720, 348, 2, 80, 25, 0xB000, 31324},
    {Adapter::Olivetti, 4, 640, 400, 2, 80, 25, 0xB800, 32004},
    {Adapter::Vga, 7, 320, 200, 16, 40, 25, 0xA000, 32004},
    {Adapter::Vga, 8, 640, 200, 16, 80, 25, 0xA000, 64004},
    {Adapter::Vga, 9, 640, 350, 16, 80, 25, 0xA000, 112004},
    {Adapter::Ega, 9, 640, 350, 4, 80, 25, 0xA000, 56004},
    {Adapter::Vga, 10, 640, 350, 4, 80, 25, 0xA000, 56004},
    {Adapter::Vga, 11, 640, 480, 2, 80, 30, 0xA000, 38404},
    {Adapter::Vga, 12, 640, 480, 16, 80, 30, 0xA000, 153604},
    {Adapter::Vga, 13, 320, 200, 256, 40, 25, 0xA000, 64004},
};

// Where pixel row y starts in display memory, as the layout table gives it.
std::size_t rowOffsetOf(int mode, int y) {
    // Modes 1 and 2 keep even rows in one bank and odd rows in a second one 0x2000 bytes on, so
    // row 3 starts at 0x2000 + 80 = 0x2050. Modes 3 and 4 spread rows over four banks: row 7 of
    // mode 3 starts at 3 * 0x2000 + 90 = 0x605A. The remaining modes store rows one after another,
    // and in planar modes the offset is the same in each plane.
    switch (mode) {
    case 1:
    case 2:
        return 0x2000 * std::size_t(y % 2) + 80 * std::size_t(y / 2);
    case 3:
        return 0x2000 * std::size_t(y % 4) + 90 * std::size_t(y / 4);
    case 4:
        return 0x2000 * std::size_t(y % 4) + 80 * std::size_t(y / 4);
    case 7:
        return 40 * std::size_t(y);
    case 13:
        return 320 * std::size_t(y);
    default:
        return 80 * std::size_t(y);
    }
}

// Counts the bits a pixel takes within one plane, not its colour depth: a 16-colour planar mode
// still gives 1, since its other bits lie in the other planes.
int bitsPerPixelOf(int mode) {
    return mode == 1 ? 2 : mode == 13 ? 8 : 1;
}
// Mode 11 lies inside the range but has just 2 colours, so one plane holds the whole pixel and it
// is checked like the packed modes.
bool isPlanar(int mode) {
    return mode >= 7 && mode <= 12 && mode != 11;
}

// A pattern of colours that differs between neighbours in both directions.
int patternColour(int x, int y, int colours) {
    // The product term keeps the pattern from being a plain diagonal ramp, so a shifted or swapped
    // row is more likely to show. For 16 colours, pixel (1, 1) gives (7 + 13 + 1) % 16 = 5.
    // Coordinates must not be negative, as the remainder could then be negative as well.
    return (x * 7 + y * 13 + (x * y) % 5) % colours;
}

// The seed shifts the pattern sideways, which gives a second picture that differs from the first.
// Tests compute the expected colour of a pixel from patternColour again instead of storing the
// picture.
void fillWithPattern(platform::Display& screen, int seed = 0) {
    const auto& info = screen.info();
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x)
            screen.setPixelAt(x, y, patternColour(x + seed, y, info.colourCount));
}

// Copies the planes, so the result stays a snapshot while later calls change the screen. The loop
// needs plane() to return an empty span past the last plane; that is also how the number of planes
// is found.
std::vector<Bytes> planesOf(const platform::Display& screen) {
    std::vector<Bytes> planes;
    for (int p = 0; !screen.plane(p).empty(); ++p)
        planes.emplace_back(screen.plane(p).begin(), screen.plane(p).end());
    return planes;
}

// The display and console are global to the process, so each test starts from a Vga adapter in
// text mode and puts that adapter back when it ends. Without this a test could inherit the mode or
// picture of the one before.
class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::resetDisplay(Adapter::Vga);
        platform::resetConsole();
    }
    void TearDown() override { platform::resetDisplay(Adapter::Vga); }
    // The adapter has to be reset first, because it decides which modes setDisplayMode accepts.
    // The reset also drops whatever picture was there.
    void enter(Adapter adapter, int mode) {
        platform::resetDisplay(adapter);
        platform::setDisplayMode(std::int16_t(mode));
    }
};

class ModeTest : public DisplayTest, public ::testing::WithParamInterface<ModeCase> {
  protected:
    // Replaces the base SetUp instead of extending it: enter() already resets the display, and
    // setting a mode brings the cursor home.
    void SetUp() override { enter(GetParam().adapter, GetParam().mode); }
};

INSTANTIATE_TEST_SUITE_P(EveryGraphicsMode, ModeTest, ::testing::ValuesIn(graphicsModes),
                         [](const auto& info) {
                             // Test names must be unique and made of letters, digits or
                             // underscores. The adapter is part of the name because mode 9 would
                             // otherwise appear twice.
                             return std::string(platform::adapterName(info.param.adapter)) +
                                    "Mode" + std::to_string(info.param.mode);
                         });

TEST_P(ModeTest, HasTheListedSizeColoursAndTextGrid) {
    const ModeCase& c = GetParam();
    const auto& info = display().info();
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.colourCount, c.colours);
    EXPECT_EQ(info.textColumns, c.textColumns);
    EXPECT_EQ(info.textRows, c.textRows);
    EXPECT_EQ(info.segment, c.segment);
    // The palette needs exactly one entry for each colour number the mode can show.
    EXPECT_EQ(int(platform::modePalette(c.adapter, info).size()), c.colours);
    // The text grid covers the screen, the last row of the 348-line screen only in part.
    EXPECT_EQ(info.textColumns * info.cellWidth, info.width);
    // The two checks together say that the last text row starts on the screen but may end below
    // it. In mode 3, 25 rows of 14 lines make 350, at least the 348 lines shown, while 24 rows
    // make only 336.
    EXPECT_GE(info.textRows * info.cellHeight, info.height);
    EXPECT_LT((info.textRows - 1) * info.cellHeight, info.height);
}

TEST_P(ModeTest, BytesWrittenToDisplayMemoryReadBackAsPixels) {
    const ModeCase& c = GetParam();
    const int bits = bitsPerPixelOf(c.mode);
    // Each value fits the bits of one pixel. The 2 used for two-bit pixels sets only the upper
    // bit, so reading the two bits in the wrong order would give 1.
    const int value = bits == 8 ? 0x5A : bits == 2 ? 2 : 1;
    // Row 3 falls in the last of the four banks of modes 3 and 4, row 1 in the second bank of the
    // interleaved modes, and the last point checks the far corner.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {5, 3}, {c.width - 1, c.height - 1}}) {
        // Setting the mode again clears the screen, so the neighbour checks below see only the
        // byte of the current point.
        platform::setDisplayMode(std::int16_t(c.mode));
        const std::size_t bit = std::size_t(x) * std::size_t(bits);
        const std::size_t offset = rowOffsetOf(c.mode, y) + bit / 8;
        // The leftmost pixel sits in the highest bits. For pixel (5, 3) of mode 1 the bit position
        // is 10, so the pixel is in byte 1 of its row; the shift is 8 - 2 - 2 = 4 and the byte
        // becomes 0x20.
        const Bytes byte{std::uint8_t(value << (8 - bits - int(bit % 8)))};
        platform::writeDisplayMemory(c.segment, std::uint16_t(offset), byte);
        // A planar mode stores the byte in every plane: a set bit shows the highest colour.
        EXPECT_EQ(platform::readPixel(float(x), float(y)), isPlanar(c.mode) ? c.colours - 1 : value)
            << x << "," << y;
        // The left neighbour is checked, or the right one at column 0. It often shares the byte
        // that was written, so a shift that is off by one pixel lights it.
        const int neighbour = x == 0 ? 1 : x - 1;
        EXPECT_EQ(platform::readPixel(float(neighbour), float(y)), 0) << x << "," << y;
        // The last row has none below it to check.
        if (y + 1 < c.height) {
            EXPECT_EQ(platform::readPixel(float(x), float(y + 1)), 0) << x << "," << y;
        }
    }
}

TEST_P(ModeTest, PixelsWrittenLandInThePlaneBytes) {
    const ModeCase& c = GetParam();
    const int bits = bitsPerPixelOf(c.mode);
    // The colours mix set and clear bits, so planes or bits in the wrong order give another value.
    // Two-colour modes leave no choice but 1.
    const int colour = c.colours == 16 ? 0b1010 : c.colours == 4 ? 0b10 : c.colours == 2 ? 1 : 0xA5;
    const int x = 13;
    const int y = 7;
    platform::writePixel(float(x), float(y), std::int16_t(colour));
    EXPECT_EQ(platform::readPixel(float(x), float(y)), colour);
    const std::size_t bit = std::size_t(x) * std::size_t(bits);
    const std::size_t offset = rowOffsetOf(c.mode, y) + bit / 8;
    // In mode 1, pixel (13, 7) starts at bit 26: byte 3 of the row, shift 8 - 2 - 2 = 4, and
    // colour 0b10 is stored as 0x20 at offset 0x20F3.
    const int shift = 8 - bits - int(bit % 8);
    if (isPlanar(c.mode)) {
        // There are as many planes as colour bits: 4 for 16 colours, 2 for 4. Plane n holds bit n
        // of the colour, and comparing the whole byte also proves that the neighbouring pixels
        // stayed 0.
        for (int plane = 0; (1 << plane) < c.colours; ++plane)
            EXPECT_EQ(display().plane(plane)[offset], ((colour >> plane) & 1) << shift) << plane;
    } else {
        EXPECT_EQ(display().plane(0)[offset], colour << shift);
    }
}

TEST_P(ModeTest, FullScreenCaptureIsTheListedSizeAndRedrawsTheScreenExactly) {
    const ModeCase& c = GetParam();
    fillWithPattern(display());
    const std::vector<Bytes> shown = planesOf(display());
    // The 10 extra bytes hold a marker value, so a capture that writes past the end of its block
    // is noticed.
    Bytes buffer(c.fullBlockBytes + 10, 0xEE);
    platform::captureBlock(0, 0, float(c.width - 1), float(c.height - 1), buffer);

    // The header stores the row width in bits of one plane, low byte first, followed by the
    // height. Mode 13 gives 320 * 8 = 2560, while a 16-colour mode 640 pixels wide gives 640 and
    // not four times that.
    const std::size_t widthBits = std::size_t(c.width * bitsPerPixelOf(c.mode));
    EXPECT_EQ(buffer[0] | buffer[1] << 8, widthBits);
    EXPECT_EQ(buffer[2] | buffer[3] << 8, c.height);
    EXPECT_EQ(buffer[c.fullBlockBytes], 0xEE); // nothing stored beyond the block
    EXPECT_NE(buffer[c.fullBlockBytes - 1], 0xEE);

    // On a cleared screen Or leaves the block's own bits, so the planes must come back exactly as
    // they were before the capture.
    display().clear();
    platform::drawBlock(0, 0, BlockAction::Or, buffer);
    EXPECT_EQ(planesOf(display()), shown);
}

// The captured block starts at column 2 and is drawn at column 5, so in modes with several pixels
// to a byte its bits must be shifted. Drawing it twice gives a ^ b ^ b = a.
TEST_P(ModeTest, TwoExclusiveOrDrawsRestoreTheScreen) {
    fillWithPattern(display(), 3);
    Bytes buffer(65536);
    platform::captureBlock(2, 1, 40, 30, buffer);
    fillWithPattern(display());
    const std::vector<Bytes> shown = planesOf(display());
    platform::drawBlock(5, 9, BlockAction::Xor, buffer);
    // Proves that the first draw did change the picture; otherwise two draws without effect would
    // pass as well.
    EXPECT_NE(planesOf(display()), shown);
    platform::drawBlock(5, 9, BlockAction::Xor, buffer);
    EXPECT_EQ(planesOf(display()), shown);
}

// Whichever two opposite corners are given, the block covers columns 3 to 20 and rows 2 to 11. The
// buffers start zeroed, so comparing them whole also covers the bytes behind the block.
TEST_P(ModeTest, CornersInAnyOrderGiveTheSameBlock) {
    fillWithPattern(display());
    Bytes first(4096);
    Bytes second(4096);
    Bytes third(4096);
    platform::captureBlock(3, 2, 20, 11, first);
    platform::captureBlock(20, 11, 3, 2, second);
    platform::captureBlock(3, 11, 20, 2, third);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
}

TEST_P(ModeTest, ColoursAreMaskedAsTheModeAllows) {
    const ModeCase& c = GetParam();
    const int highest = c.colours - 1;
    // Only the low 8 bits count; nonzero is 1 in 2-colour modes, elsewhere capped at the highest.
    const std::vector<std::pair<int, int>> cases{
        {0, 0},         {1, 1},    {2, c.colours == 2 ? 1 : 2},
        {255, highest}, {256, 0},  {0x0103, c.colours == 2 ? 1 : std::min(3, highest)},
        {-1, highest},  {-256, 0},
    };
    // The argument is a 16-bit integer of which the low byte is used: -1 becomes 255 and is capped
    // at the highest colour, -256 is 0xFF00 and becomes 0, and 0x0103 becomes 3 before the cap.
    for (auto [colour, shown] : cases) {
        platform::writePixel(4, 4, std::int16_t(colour));
        EXPECT_EQ(platform::readPixel(4, 4), shown) << colour;
    }
}

TEST_P(ModeTest, PixelsOffTheScreenReadAsMinusOneAndIgnoreWrites) {
    const ModeCase& c = GetParam();
    fillWithPattern(display());
    const std::vector<Bytes> shown = planesOf(display());
    // The edges are tested after rounding: -0.51 becomes -1, and width - 0.5 is a tie that goes to
    // the even number, which is the width itself since all listed widths are even.
    for (auto [x, y] : {std::pair{-1.f, 0.f},
                        {0.f, -1.f},
                        {float(c.width), 0.f},
                        {0.f, float(c.height)},
                        {-0.51f, 0.f},
                        {float(c.width) - 0.5f, 0.f}}) {
        EXPECT_EQ(platform::readPixel(x, y), -1) << x << "," << y;
        platform::writePixel(x, y, 1);
    }
    // Writes off the screen must neither fail nor wrap into another row, so every plane byte is
    // compared.
    EXPECT_EQ(planesOf(display()), shown);
    // -0.5 rounds to 0 and width - 1.5 to width - 2: both on the screen.
    EXPECT_EQ(platform::readPixel(-0.5f, 0), patternColour(0, 0, c.colours));
    EXPECT_EQ(platform::readPixel(float(c.width) - 1.5f, 0),
              patternColour(c.width - 2, 0, c.colours));
}

TEST_P(ModeTest, SettingTheModeClearsTheScreenAndHomesTheCursor) {
    fillWithPattern(display());
    platform::writeText("abc\nde");
    // Makes sure the cursor really moved, so that finding it at the top left afterwards means
    // something.
    EXPECT_NE(platform::cursorPosition().row, 0);
    // This is the mode already in use: setting it again still has to clear the screen.
    platform::setDisplayMode(std::int16_t(GetParam().mode));
    for (const Bytes& plane : planesOf(display()))
        EXPECT_EQ(plane, Bytes(plane.size(), 0));
    EXPECT_EQ(platform::cursorPosition().column, 0);
    EXPECT_EQ(platform::cursorPosition().row, 0);
}

TEST_F(DisplayTest, CoordinatesRoundHalfToEven) {
    platform::setDisplayMode(13);
    platform::writePixel(2.5f, 0.5f, 9); // (2, 0)
    platform::writePixel(3.5f, 1.5f, 8); // (4, 2)
    EXPECT_EQ(display().pixelAt(2, 0), 9);
    EXPECT_EQ(display().pixelAt(4, 2), 8);
    EXPECT_EQ(platform::readPixel(1.5f, 0.4f), 9);
    // Coordinates must fit a signed 16-bit integer once rounded. 40000 is too large, and -32768.6
    // rounds to -32769, one below the lowest. Both raise error 6, unlike a pixel that is merely
    // off the screen.
    EXPECT_EQ(failureOf([] { platform::readPixel(40000.f, 0); }).number, 6);
    EXPECT_EQ(failureOf([] { platform::writePixel(0, -32768.6f, 1); }).number, 6);
}

TEST_F(DisplayTest, ModesOfferedByEachAdapter) {
    const std::vector<std::pair<Adapter, std::vector<int>>> offered{
        {Adapter::Vga, {0, 1, 2, 7, 8, 9, 10, 11, 12, 13}},
        {Adapter::Ega, {0, 1, 2, 7, 8, 9, 10}},
        {Adapter::Cga, {0, 1, 2}},
        {Adapter::Hercules, {0, 3}},
        {Adapter::Olivetti, {0, 1, 2, 4}},
        {Adapter::Mcga, {0, 1, 2, 11, 13}},
    };
    for (const auto& [adapter, modes] : offered) {
        platform::resetDisplay(adapter);
        // The range goes past the listed modes on both sides, so negative and too high numbers are
        // shown to be refused as well.
        for (int mode = -2; mode <= 15; ++mode) {
            const bool listed = std::find(modes.begin(), modes.end(), mode) != modes.end();
            // Starts every attempt from the text mode with a known character in the first cell. A
            // refused change that cleared the screen or switched the mode would show up below.
            platform::setDisplayMode(0);
            display().putCharacter(0, 0, 'Q');
            const Failure failure =
                failureOf([&] { platform::setDisplayMode(std::int16_t(mode)); });
            if (listed) {
                EXPECT_EQ(failure, Failure{}) << mode;
                // A successful change must report the mode asked for, not merely raise no error.
                EXPECT_EQ(display().info().mode, mode);
            } else {
                EXPECT_EQ(failure, (Failure{5, Service::DisplayMode})) << mode;
                // Nothing changed: still the text mode with its character.
                EXPECT_EQ(display().info().mode, 0) << mode;
                EXPECT_EQ(display().plane(0)[0], 'Q') << mode;
            }
        }
    }
}

// After a reset all three adapters start in an 80 by 25 text mode, where pixel and block calls
// raise error 5, each with its own service value.
TEST_F(DisplayTest, TextModeIsTheStartModeAndRefusesPixelAndBlockCalls) {
    for (Adapter adapter : {Adapter::Vga, Adapter::Hercules, Adapter::Cga}) {
        platform::resetDisplay(adapter);
        EXPECT_EQ(display().info().mode, 0);
        EXPECT_EQ(display().info().textColumns, 80);
        EXPECT_EQ(display().info().textRows, 25);
    }
    Bytes buffer(65536, 0x11);
    buffer[0] = 8;
    buffer[2] = 1;
    EXPECT_EQ(failureOf([] { platform::readPixel(0, 0); }), (Failure{5, Service::Pixel}));
    EXPECT_EQ(failureOf([] { platform::writePixel(0, 0, 1); }), (Failure{5, Service::Pixel}));
    EXPECT_EQ(failureOf([&] { platform::captureBlock(0, 0, 1, 1, buffer); }),
              (Failure{5, Service::Capture}));
    // The refused capture must not have started to write its header into the buffer.
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(failureOf([&] { platform::drawBlock(0, 0, BlockAction::Or, buffer); }),
              (Failure{5, Service::Draw}));
}

TEST_F(DisplayTest, Mode13BlockHoldsOneColourByteAPixel) {
    platform::setDisplayMode(13);
    fillWithPattern(display());
    Bytes buffer(65536);
    platform::captureBlock(0, 0, 319, 199, buffer);
    // The header reads 0x0A00 = 2560 bits, which is 320 pixels of 8 bits, and 0x00C8 = 200 rows.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0x00, 0x0A, 0xC8, 0x00}));
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {319, 0}, {17, 99}, {319, 199}})
        EXPECT_EQ(buffer[4 + 320 * std::size_t(y) + std::size_t(x)], patternColour(x, y, 256));
}

TEST_F(DisplayTest, Modes1And2BlocksPackPixelsFromTheHighBits) {
    for (int mode : {1, 2}) {
        platform::setDisplayMode(std::int16_t(mode));
        fillWithPattern(display());
        Bytes buffer(65536);
        platform::captureBlock(0, 0, float(display().info().width - 1), 199, buffer);
        // Both modes share this header: 320 pixels of 2 bits and 640 pixels of 1 bit each make 640
        // bits, 0x0280, so a row takes 80 bytes in either.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0x80, 0x02, 0xC8, 0x00}));
        const int bits = mode == 1 ? 2 : 1;
        for (auto [x, y] : {std::pair{0, 0}, {3, 0}, {6, 1}, {101, 150}, {319, 199}}) {
            const std::size_t bit = std::size_t(x * bits);
            // For pixel 3 the shift is 8 - 2 - 6 = 0 in mode 1 and 8 - 1 - 3 = 4 in mode 2; the
            // mask then drops the pixels to its left.
            const int stored = (buffer[4 + 80 * std::size_t(y) + bit / 8] >> (8 - bits - bit % 8)) &
                               ((1 << bits) - 1);
            EXPECT_EQ(stored, patternColour(x, y, 1 << bits)) << mode << ": " << x << "," << y;
        }
    }
}

TEST_F(DisplayTest, Mode8BlockHoldsFourPlaneRowsPerPixelRow) {
    platform::setDisplayMode(8);
    fillWithPattern(display());
    Bytes buffer(65536);
    platform::captureBlock(0, 0, 639, 199, buffer);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0x80, 0x02, 0xC8, 0x00}));
    for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {638, 1}, {300, 123}, {639, 199}}) {
        for (int plane = 0; plane < 4; ++plane) {
            // Within a pixel row the four plane rows of 80 bytes follow each other, lowest plane
            // first. Pixel (300, 123) in plane 2 is at 4 + (123 * 4 + 2) * 80 + 37 = 39561.
            const std::uint8_t byte =
                buffer[4 + (std::size_t(y) * 4 + std::size_t(plane)) * 80 + std::size_t(x) / 8];
            EXPECT_EQ((byte >> (7 - x % 8)) & 1, (patternColour(x, y, 16) >> plane) & 1)
                << x << "," << y << " plane " << plane;
        }
    }
}

TEST_F(DisplayTest, BlockRowsStartAtTheirLeftmostPixelAndEndInZeroBits) {
    platform::setDisplayMode(2);
    // Only row 0 is filled, so the second captured row must be all zeros.
    for (int x = 0; x < 640; ++x)
        display().setPixelAt(x, 0, 1);
    Bytes buffer(64, 0xEE);
    platform::captureBlock(3, 0, 12, 1, buffer); // 10 pixels: 2 bytes a row
    // Ten set pixels give 0xFF and then 0xC0, whose last six bits are padding. Two rows of 2 bytes
    // after the header end at byte 8, and the marker behind them must survive.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 9),
              (Bytes{10, 0, 2, 0, 0xFF, 0xC0, 0x00, 0x00, 0xEE}));

    platform::setDisplayMode(1);
    // The captured pair has colours 3 and 1, packed as 0b1101 in the high half of the byte, hence
    // 0xD0. The colour 2 to its right is there to show that the padding does not pick up pixels
    // outside the block.
    display().setPixelAt(1, 0, 3);
    display().setPixelAt(2, 0, 1);
    display().setPixelAt(3, 0, 2);
    platform::captureBlock(1, 0, 2, 0, buffer);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{4, 0, 1, 0, 0xD0}));
    platform::drawBlock(6, 5, BlockAction::Copy, buffer);
    EXPECT_EQ(display().pixelAt(6, 5), 3);
    EXPECT_EQ(display().pixelAt(7, 5), 1);
    // The block is 4 bits wide, so Copy must stop after two pixels although its byte holds more
    // bits.
    EXPECT_EQ(display().pixelAt(8, 5), 0);
}

TEST_F(DisplayTest, ActionsCombineColourNumbersBitwise) {
    struct Case {
        int mode;
        int screen;
        int block;
        int orResult, andResult, invertedResult, copyResult, xorResult;
    };
    // In mode 13, 0xC3 and 0xA5 give 0xE7 with Or, 0x81 with And and 0x66 with Xor. An inverted
    // copy stays within the mode's bits: 0xA5 becomes 0x5A, and 0b11 becomes 0 in a 4-colour mode.
    const std::vector<Case> cases{
        {13, 0xC3, 0xA5, 0xE7, 0x81, 0x5A, 0xA5, 0x66},
        {8, 0b1100, 0b1010, 0b1110, 0b1000, 0b0101, 0b1010, 0b0110},
        {1, 0b10, 0b11, 0b11, 0b10, 0b00, 0b11, 0b01},
        {2, 1, 0, 1, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        platform::setDisplayMode(std::int16_t(c.mode));
        display().setPixelAt(0, 0, c.block);
        Bytes block(16);
        platform::captureBlock(0, 0, 0, 0, block);
        const std::vector<std::pair<BlockAction, int>> results{
            {BlockAction::Or, c.orResult},
            {BlockAction::And, c.andResult},
            {BlockAction::InvertedCopy, c.invertedResult},
            {BlockAction::Copy, c.copyResult},
            {BlockAction::Xor, c.xorResult}};
        for (auto [action, expected] : results) {
            // The previous action changed this pixel, so the screen colour is put back before each
            // draw.
            display().setPixelAt(9, 4, c.screen);
            platform::drawBlock(9, 4, action, block);
            EXPECT_EQ(display().pixelAt(9, 4), expected)
                << "mode " << c.mode << " action " << int(action);
        }
    }
}

TEST_F(DisplayTest, BlocksThatDoNotFitFailAndChangeNothing) {
    platform::setDisplayMode(13);
    fillWithPattern(display());
    const std::vector<Bytes> shown = planesOf(display());
    Bytes buffer(65536, 0x77);
    // The 104 bytes are 4 of header and 10 rows of 10; the rest of the buffer keeps its filler.
    platform::captureBlock(0, 0, 9, 9, buffer); // a 10 x 10 block of 104 bytes
    const Bytes captured = buffer;

    const Failure drawFailure{5, Service::Draw};
    // Not wholly on the screen.
    EXPECT_EQ(failureOf([&] { platform::drawBlock(311, 0, BlockAction::Copy, buffer); }),
              drawFailure);
    EXPECT_EQ(failureOf([&] { platform::drawBlock(0, 191, BlockAction::Copy, buffer); }),
              drawFailure);
    EXPECT_EQ(failureOf([&] { platform::drawBlock(-1, 0, BlockAction::Copy, buffer); }),
              drawFailure);
    // A header whose rows run past the end of the buffer, and a buffer without a header.
    const std::span<const std::uint8_t> cut(buffer.data(), 103);
    EXPECT_EQ(failureOf([&] { platform::drawBlock(0, 0, BlockAction::Copy, cut); }), drawFailure);
    EXPECT_EQ(failureOf([&] {
                  platform::drawBlock(0, 0, BlockAction::Copy, std::span(buffer.data(), 3));
              }),
              drawFailure);
    EXPECT_EQ(planesOf(display()), shown);
    // The limits are inclusive: the block ends exactly in the last column and row, and the buffer
    // holds exactly its 104 bytes. An error here would fail the test.
    platform::drawBlock(310, 190, BlockAction::Copy, std::span(buffer.data(), 104));

    // Captures larger than the buffer, or with a corner off the screen.
    const Failure captureFailure{5, Service::Capture};
    // A full mode 13 screen needs 64004 bytes, one more than this buffer offers.
    EXPECT_EQ(
        failureOf([&] { platform::captureBlock(0, 0, 319, 199, std::span(buffer.data(), 64003)); }),
        captureFailure);
    EXPECT_EQ(failureOf([&] { platform::captureBlock(0, 0, 320, 10, buffer); }), captureFailure);
    EXPECT_EQ(failureOf([&] { platform::captureBlock(-1, 0, 10, 10, buffer); }), captureFailure);
    // A capture that fails leaves the whole buffer alone, header included.
    EXPECT_EQ(buffer, captured);

    platform::resetDisplay(Adapter::Vga);
    platform::setDisplayMode(9); // 16 colours: the full-screen block is 112,004 bytes
    EXPECT_EQ(failureOf([&] { platform::captureBlock(0, 0, 639, 349, buffer); }), captureFailure);
    EXPECT_EQ(buffer, captured);
}

TEST_F(DisplayTest, DisplayMemoryStoresOnlyWhatLandsInTheModesMemory) {
    platform::setDisplayMode(13);
    // Runs past the last byte of the picture: the first five land, the rest are dropped.
    platform::writeDisplayMemory(0xA000, 63995, Bytes(10, 9));
    EXPECT_EQ(display().pixelAt(319, 199), 9);
    EXPECT_EQ(display().pixelAt(315, 199), 9);
    EXPECT_EQ(display().pixelAt(314, 199), 0);
    // Bytes past the picture are dropped and do not enlarge the plane.
    EXPECT_EQ(display().plane(0).size(), 64000u);
    // Starts below the display memory: only the bytes from 0xA000:0 on are stored.
    platform::writeDisplayMemory(0x9FFF, 0x000C, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    // 0x9FFF:0x000C is address 0x9FFFC, four bytes below the display memory. Values 1 to 4 fall
    // outside, 5 lands on the first pixel and 8 on the fourth.
    EXPECT_EQ(display().pixelAt(0, 0), 5);
    EXPECT_EQ(display().pixelAt(3, 0), 8);
    // The offset wraps within its segment, as processor stores do.
    platform::writeDisplayMemory(0xA000, 0xFFFE, Bytes{1, 1, 7, 7});
    // Offsets 0xFFFE and 0xFFFF lie past the 64000 bytes of the picture, so the two 1s are
    // dropped. The next byte goes to offset 0 of the same segment instead of on to the next one.
    EXPECT_EQ(display().pixelAt(0, 0), 7);
    EXPECT_EQ(display().pixelAt(1, 0), 7);
    // This 7 is left over from the store before: the wrapped bytes reach only pixels 0 and 1.
    EXPECT_EQ(display().pixelAt(2, 0), 7);
    // Another adapter's memory is not this mode's: nothing is stored, nothing changes.
    const auto changes = display().changeCount();
    platform::writeDisplayMemory(0xB800, 0, Bytes(4000, 3));
    EXPECT_EQ(display().changeCount(), changes);

    // An interleaved mode spans its whole banks; the bytes after the last bank are dropped.
    platform::setDisplayMode(1);
    platform::writeDisplayMemory(0xB800, 0x3FFE, Bytes{0xFF, 0xFF, 0xFF});
    // The plane is the two whole banks of 0x2000 bytes, including the few bytes of each bank that
    // show no row. Of the three bytes written at 0x3FFE, two fit.
    EXPECT_EQ(display().plane(0).size(), 0x4000u);
    EXPECT_EQ(display().plane(0)[0x3FFF], 0xFF);
    // A planar mode on the 64 KB adapter: two planes, a set bit shows colour 3.
    platform::resetDisplay(Adapter::Ega);
    platform::setDisplayMode(9);
    // The offset is the last byte of row 349, and the lowest bit of that byte is pixel 639.
    platform::writeDisplayMemory(0xA000, 80 * 349 + 79, Bytes{0x01, 0xFF});
    EXPECT_EQ(platform::readPixel(639, 349), 3);
    EXPECT_TRUE(display().plane(2).empty());
}

TEST_F(DisplayTest, TextModeKeepsCharacterAttributePairs) {
    display().putCharacter(3, 1, 'A');
    const auto cells = display().plane(0);
    // 80 columns by 25 rows with 2 bytes a cell; cell (3, 1) therefore starts at byte (80 + 3) * 2
    // = 166.
    EXPECT_EQ(cells.size(), 4000u);
    EXPECT_EQ(cells[(80 + 3) * 2], 'A');
    EXPECT_EQ(cells[(80 + 3) * 2 + 1], 0x07);
    EXPECT_EQ(cells[0], ' ');
    EXPECT_EQ(cells[1], 0x07);

    // A blue background written into text memory shows.
    platform::writeDisplayMemory(0xB800, 2 * 79, Bytes{' ', 0x1F});
    std::vector<std::uint32_t> frame;
    int width = 0;
    int height = 0;
    display().render(frame, width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 400);
    // Attribute 0x1F has background 1 in its high half and foreground 15 in its low half. Since
    // the cell holds a space, any of its pixels shows the blue background.
    EXPECT_EQ(frame[79 * 8 + 3], platform::rgba(0, 0, 0xAA));
    EXPECT_EQ(frame[0], platform::rgba(0, 0, 0));

    // The glyph of 'A' in grey on black, cell (3, 1).
    const platform::CellFont& font = platform::cellFont(8, 16);
    // Makes sure the glyph has at least one set pixel; a blank glyph drawn as black would
    // otherwise match.
    bool anySet = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The highest of the 8 bits is the leftmost pixel. The cell starts at pixel (24, 16),
            // three cells of 8 across and one of 16 down.
            const bool set = (font.rows['A'][std::size_t(y)] >> (7 - x)) & 1;
            anySet |= set;
            EXPECT_EQ(frame[std::size_t(16 + y) * 640 + std::size_t(24 + x)],
                      set ? platform::rgba(0xAA, 0xAA, 0xAA) : platform::rgba(0, 0, 0));
        }
    }
    EXPECT_TRUE(anySet);

    display().scrollUp();
    // Row 1 has moved to row 0, so the character is now found at byte 6. The freed bottom row must
    // hold spaces with the standard attribute, not zero bytes.
    EXPECT_EQ(display().plane(0)[3 * 2], 'A');
    EXPECT_EQ(display().plane(0)[(24 * 80 + 79) * 2], ' ');
    EXPECT_EQ(display().plane(0)[(24 * 80 + 79) * 2 + 1], 0x07);
}

// Text cells in graphics modes of 40 and 80 columns, and on the 9-pixel cells of mode 3.
struct TextCase {
    Adapter adapter;
    int mode;
    int cellWidth;
    int cellHeight;
    // Colour number that text is drawn in. It is the highest one in modes 1, 2, 3 and 9, but stays
    // 15 in the 256-colour mode.
    int textColour;
};

class GraphicsTextTest : public DisplayTest, public ::testing::WithParamInterface<TextCase> {
  protected:
    void SetUp() override { enter(GetParam().adapter, GetParam().mode); }
};

INSTANTIATE_TEST_SUITE_P(SomeModes, GraphicsTextTest,
                         ::testing::Values(TextCase{Adapter::Vga, 1, 8, 8, 3},
                                           TextCase{Adapter::Vga, 2, 8, 8, 1},
                                           TextCase{Adapter::Vga, 9, 8, 14, 15},
                                           TextCase{Adapter::Vga, 13, 8, 8, 15},
                                           TextCase{Adapter::Hercules, 3, 9, 14, 1}),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

// The glyph pixels as the installed console font has them, read with our own PSF reader.
bool fontPixel(int height, std::uint8_t character, int x, int y) {
    std::string error;
    // Loaded fonts are kept by height for the whole run, because this function is called once for
    // every pixel checked.
    static std::map<int, std::optional<platform::PsfFont>> fonts;
    auto& font = fonts[height];
    if (!font)
        font = platform::PsfFont::load(std::string(PELUNDO3_FONT_DIR) + "/Uni2-VGA" +
                                           std::to_string(height) + ".psf.gz",
                                       error);
    // The font's glyphs are 8 pixels wide, so the ninth column of a mode 3 cell counts as unset,
    // as it should for a letter.
    if (!font || x >= 8)
        return false;
    return font->pixelSet(font->glyphIndex(platform::cp437ToUnicode(character)), x, y);
}

TEST_P(GraphicsTextTest, GlyphsAreDrawnInTheTextColourOnColourZero) {
    const TextCase& c = GetParam();
    const auto& info = display().info();
    ASSERT_EQ(info.cellWidth, c.cellWidth);
    ASSERT_EQ(info.cellHeight, c.cellHeight);
    EXPECT_EQ(display().textColour(), c.textColour);
    // A background other than 0 makes it visible that drawing a character also clears the unset
    // pixels of its cell, and that it leaves the surroundings alone.
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x)
            display().setPixelAt(x, y, 1 % info.colourCount);

    // The last column is used so that a glyph reaching too far right would leave the screen or
    // wrap. The checks around the cell therefore look left, above and below only.
    const int column = info.textColumns - 1;
    const int row = 2;
    display().putCharacter(column, row, 0x82); // é
    const int left = column * c.cellWidth;
    const int top = row * c.cellHeight;
    for (int y = 0; y < c.cellHeight; ++y)
        for (int x = 0; x < c.cellWidth; ++x)
            EXPECT_EQ(display().pixelAt(left + x, top + y),
                      fontPixel(c.cellHeight, 0x82, x, y) ? c.textColour : 0)
                << x << "," << y;
    // The cells around are untouched.
    EXPECT_EQ(display().pixelAt(left - 1, top), 1);
    EXPECT_EQ(display().pixelAt(left, top - 1), 1);
    EXPECT_EQ(display().pixelAt(left, top + c.cellHeight), 1);
}

TEST_P(GraphicsTextTest, ScrollingMovesThePictureUpOneTextRow) {
    const TextCase& c = GetParam();
    const auto& info = display().info();
    fillWithPattern(display());
    display().scrollUp();
    for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < info.width; x += 7) {
            const int expected = y + c.cellHeight < info.height
                                     ? patternColour(x, y + c.cellHeight, info.colourCount)
                                     : 0;
            ASSERT_EQ(display().pixelAt(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(DisplayTest, LastTextRowOfTheHerculesScreenIsClipped) {
    enter(Adapter::Hercules, 3);
    display().putCharacter(0, 24, 0xDB); // a full block: 12 of its 14 lines show
    EXPECT_EQ(display().pixelAt(0, 347), 1);
    EXPECT_EQ(display().pixelAt(8, 336), 1);
    EXPECT_EQ(display().pixelAt(0, 335), 0);
    // Line-drawing characters reach into the ninth column; letters do not.
    display().putCharacter(1, 0, 0xC4); // horizontal line
    display().putCharacter(2, 0, 'H');
    bool lineReaches = false;
    for (int y = 0; y < 14; ++y) {
        // Cell 1 covers pixels 9 to 17, so 17 is its ninth column and repeats the eighth, 16. Cell
        // 2 covers 18 to 26, and for the letter pixel 26 stays 0. The flag makes sure the line was
        // drawn at all, since two blank columns would also be equal.
        lineReaches |= display().pixelAt(17, y) == 1;
        EXPECT_EQ(display().pixelAt(17, y), display().pixelAt(16, y)) << y;
        EXPECT_EQ(display().pixelAt(26, y), 0) << y;
    }
    EXPECT_TRUE(lineReaches);
}

TEST_F(DisplayTest, GlyphsTheFontLacksDrawAsABox) {
    // The 16-line font has no glyph for the two notes (0x0E); its cell shows a box outline.
    const platform::CellFont& font = platform::cellFont(8, 16);
    const std::vector<std::uint16_t>& glyph = font.rows[0x0E];
    EXPECT_EQ(glyph[0], 0);
    EXPECT_EQ(glyph[1], 0b01111110);
    EXPECT_EQ(glyph[7], 0b01000010);
    EXPECT_EQ(glyph[14], 0b01111110);
    EXPECT_EQ(glyph[15], 0);
    // Blocks and shades are drawn from their definition instead.
    EXPECT_EQ(font.rows[0xDC][3], 0);
    EXPECT_EQ(font.rows[0xDC][12], 0xFF);
    EXPECT_EQ(font.rows[0xDD][5], 0xF0);
    // Blank bytes are blank.
    EXPECT_EQ(font.rows[0x00], std::vector<std::uint16_t>(16, 0));
    EXPECT_EQ(font.rows[0xFF], std::vector<std::uint16_t>(16, 0));
}

// A host that records the frames it is offered.
class FrameRecorder : public platform::NullHost {
  public:
    std::vector<platform::FrameUrgency> frames;
    // Only notes the urgency and does not render. The display therefore keeps treating its change
    // as announced until a test calls render itself.
    void frameReady(const platform::Display&, platform::FrameUrgency urgency) override {
        frames.push_back(urgency);
    }
};

TEST_F(DisplayTest, HostHearsOfTheFirstChangeAfterARenderAndOfEveryDraw) {
    using platform::FrameUrgency;
    platform::setDisplayMode(13);
    FrameRecorder recorder;
    // The recorder is a local object, so it has to be detached before the test ends.
    platform::attachHost(recorder);
    std::vector<std::uint32_t> frame;
    int width = 0;
    int height = 0;
    display().render(frame, width, height);

    const auto changes = display().changeCount();
    for (int x = 0; x < 100; ++x)
        platform::writePixel(float(x), 0, 5);
    // The pixel already has colour 5. Writing it again neither counts as a change nor announces a
    // frame.
    platform::writePixel(0, 0, 5); // no visible change
    // All 100 changes are counted, but the host hears only of the first because nothing was
    // rendered in between.
    EXPECT_EQ(display().changeCount(), changes + 100);
    EXPECT_EQ(recorder.frames, std::vector{FrameUrgency::Changed});

    display().render(frame, width, height);
    platform::writePixel(0, 1, 5);
    Bytes block(64);
    platform::captureBlock(0, 0, 3, 3, block);
    platform::drawBlock(10, 10, BlockAction::Xor, block);
    platform::drawBlock(10, 10, BlockAction::Xor, block);
    // The render allowed one more Changed for the single pixel. Both block draws are reported
    // although no render came between them, and the capture reports nothing.
    EXPECT_EQ(recorder.frames, (std::vector{FrameUrgency::Changed, FrameUrgency::Changed,
                                            FrameUrgency::MustBeSeen, FrameUrgency::MustBeSeen}));
    platform::detachHost();

    // Another display object (a tool's) does not talk to the machine's host.
    platform::attachHost(recorder);
    recorder.frames.clear();
    // A separately built display changes its own picture only, even while a host is attached.
    platform::Display own(Adapter::Vga);
    own.setMode(13);
    own.setPixelAt(0, 0, 1);
    EXPECT_TRUE(recorder.frames.empty());
    platform::detachHost();
}

TEST_F(DisplayTest, ResetDisplayStartsAFreshTextModeAndKeepsCountingChanges) {
    platform::setDisplayMode(13);
    platform::writePixel(1, 1, 4);
    const auto changes = display().changeCount();
    platform::resetDisplay(Adapter::Hercules);
    EXPECT_EQ(display().adapter(), Adapter::Hercules);
    EXPECT_EQ(display().info().mode, 0);
    // The count goes on from its old value instead of starting again, so code that compares counts
    // to detect a new picture also notices a reset.
    EXPECT_GT(display().changeCount(), changes);
    EXPECT_EQ(failureOf([] { platform::setDisplayMode(13); }).number, 5);
}

TEST_F(DisplayTest, RenderShowsTheModesColours) {
    // The same colour number can look different on another mode or adapter, so each case names all
    // three. The level 0x1C in the list is 28 of 63, which scales to 113 of 255, or 0x71.
    const std::vector<std::tuple<Adapter, int, int, std::uint32_t>> cases{
        {Adapter::Vga, 13, 0, platform::rgba(0, 0, 0)},
        {Adapter::Vga, 13, 1, platform::rgba(0, 0, 0xAA)},
        {Adapter::Vga, 13, 6, platform::rgba(0xAA, 0x55, 0)},
        {Adapter::Vga, 13, 31, platform::rgba(0xFF, 0xFF, 0xFF)},
        {Adapter::Vga, 13, 32, platform::rgba(0, 0, 0xFF)},
        {Adapter::Vga, 13, 40, platform::rgba(0xFF, 0, 0)},
        {Adapter::Vga, 13, 104, platform::rgba(0, 0, 0x71)}, // the darker blue, level 0x1C
        {Adapter::Vga, 13, 112, platform::rgba(0x71, 0, 0)},
        {Adapter::Vga, 13, 248, platform::rgba(0, 0, 0)},
        {Adapter::Vga, 1, 3, platform::rgba(0xFF, 0xFF, 0xFF)},
        {Adapter::Cga, 1, 1, platform::rgba(0, 0xAA, 0xAA)},
        {Adapter::Vga, 2, 1, platform::rgba(0xFF, 0xFF, 0xFF)},
        {Adapter::Vga, 12, 14, platform::rgba(0xFF, 0xFF, 0x55)},
        {Adapter::Vga, 10, 3, platform::rgba(0xFF, 0xFF, 0xFF)},
    };
    for (const auto& [adapter, mode, colour, shown] : cases) {
        enter(adapter, mode);
        display().setPixelAt(2, 1, colour);
        std::vector<std::uint32_t> frame;
        int width = 0;
        int height = 0;
        display().render(frame, width, height);
        ASSERT_EQ(width, display().info().width);
        ASSERT_EQ(height, display().info().height);
        // Pixel (2, 1) is one full row plus two into the frame. An untouched pixel must show
        // black, the look of colour 0.
        EXPECT_EQ(frame[std::size_t(width) + 2], shown) << "mode " << mode << " colour " << colour;
        EXPECT_EQ(frame[0], platform::rgba(0, 0, 0));
    }
    EXPECT_EQ(platform::defaultVgaColours().size(), 256u);
}

// The round trip holds only if no two bytes give the same character. The other direction is
// looser: several characters may lead to one byte, as the checks at the end show.
TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(platform::unicodeToCp437(platform::cp437ToUnicode(std::uint8_t(byte))), byte)
            << byte;
    const std::vector<std::pair<std::uint8_t, char32_t>> known{
        {0x95, U'ò'}, {0xF8, U'°'},      {0x85, U'à'}, {0x8A, U'è'}, {0x97, U'ù'},
        {0x82, U'é'}, {0x8D, U'ì'},      {0x01, U'☺'}, {0x7F, U'⌂'}, {0xDB, U'█'},
        {0xE1, U'ß'}, {0xFF, U'\u00A0'}, {'A', U'A'},
    };
    for (auto [byte, codePoint] : known)
        EXPECT_EQ(platform::cp437ToUnicode(byte), codePoint) << int(byte);
    // Typed control characters stay themselves; characters the code page lacks have no byte.
    EXPECT_EQ(platform::unicodeToCp437(U'\r'), 0x0D);
    // The Greek letter shares byte 0xE1 with the German ß, which is the one that comes back from
    // the byte. A character without a byte gives -1, so the result must be tested before it is
    // narrowed to a byte.
    EXPECT_EQ(platform::unicodeToCp437(U'β'), 0xE1);
    EXPECT_EQ(platform::unicodeToCp437(U'€'), -1);
    EXPECT_EQ(platform::unicodeToCp437(U'ő'), -1);
}

TEST(PsfFont, RefusesMalformedFiles) {
    std::string error;
    // Empty input is refused like a truncated file. The next one announces glyphs of 16 rows, so
    // 256 * 16 bytes, but brings only one.
    EXPECT_FALSE(platform::PsfFont::parse({}, error));
    EXPECT_FALSE(platform::PsfFont::parse({0x36, 0x04, 0x00, 0x10, 0x01}, error)); // cut glyphs
    EXPECT_FALSE(platform::PsfFont::load("/nonexistent/font.psf.gz", error));
    EXPECT_FALSE(error.empty());
    // A minimal font: 256 glyphs of 2 rows, a table naming glyph 1 'x'.
    std::vector<std::uint8_t> bytes{0x36, 0x04, 0x02, 0x02};
    // 4 header bytes and 256 glyphs of 2 bytes, all blank. Glyph 1 starts at byte 4 + 2, where
    // 0x80 sets its top left pixel.
    bytes.resize(4 + 512, 0);
    bytes[4 + 2] = 0x80;
    // Each glyph's list of characters ends with 0xFFFF. The first pair closes the empty list of
    // glyph 0, then 'x' follows with its low byte first, and the last pair closes glyph 1.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 'x', 0, 0xFF, 0xFF});
    auto font = platform::PsfFont::parse(bytes, error);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyphIndex(U'x'), 1);
    // A character the table does not name gives -1, not glyph 0, which is a valid index.
    EXPECT_EQ(font->glyphIndex(U'y'), -1);
    EXPECT_TRUE(font->pixelSet(1, 0, 0));
    EXPECT_FALSE(font->pixelSet(1, 1, 0));
}

} // namespace
