// The window's screen under Xvfb: the text cursor, full screen, Ctrl+F5 and the English help,
// all drawn by the window and never into the emulated screen.

#include "support/process.h"
#include "support/window_session.h"
#include "util/png_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testing_support;
namespace fs = std::filesystem;
using SdlWindowRun = WindowRunTest;

// Whether the text-mode pixel (x, y) of the 640x400 frame shows light in the window.
bool litInTextMode(const hostio::RgbaImage& shot, double x, double y) {
    auto [wx, wy] = windowPoint(shot, 640, 400, x, y);
    Rgb p = pixelOf(shot, wx, wy);
    return p.r > 128 && p.g > 128 && p.b > 128;
}

// The cursor at the display-mode prompt: after "Schermo N° (1..2, 7..11, 13): " (30 cells) on
// the seventh row, its underline on the cell's scan lines 13 and 14.
constexpr double promptCursorX = 30 * 8 + 4;
bool promptCursorShows(const hostio::RgbaImage& shot) {
    return litInTextMode(shot, promptCursorX, 6 * 16 + 14);
}

// In the start text mode the window shows the PC's blinking underline cursor where the console's
// cursor is: at the display-mode prompt, after "Schermo N° (1..2, 7..11, 13): " (30 cells) on the
// seventh row. Screenshots are taken back to back until one shows it and one does not.
TEST_F(SdlWindowRun, TheTextCursorBlinksAtThePrompt) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    bool seenOn = false, seenOff = false;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(seenOn && seenOff) && std::chrono::steady_clock::now() < deadline) {
        hostio::RgbaImage shot = screenshot();
        if (shot.width == 0)
            continue;
        EXPECT_FALSE(litInTextMode(shot, promptCursorX, 6 * 16 + 8)) << "an underline, not a block";
        (promptCursorShows(shot) ? seenOn : seenOff) = true;
    }
    EXPECT_TRUE(seenOn) << "no cursor at the prompt\n" << log();
    EXPECT_TRUE(seenOff) << "the cursor does not blink\n" << log();
}

// Full screen on a bare X server (no window manager runs on this Xvfb) covers the screen with
// the picture whole, and toggling back gives the window its place and size with the picture
// whole again (SDL alone would draw for the whole screen inside the unchanged window).
TEST_F(SdlWindowRun, FullScreenWithoutAWindowManagerKeepsThePictureWhole) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    auto geometry = [&] {
        std::string text =
            session_->query("xdotool getwindowgeometry --shell " + window_).standardOutput;
        auto field = [&](const std::string& name) {
            auto at = text.find(name + "=");
            return at == std::string::npos ? -1 : std::stoi(text.substr(at + name.size() + 1));
        };
        return std::pair<int, int>{field("WIDTH"), field("HEIGHT")};
    };
    auto becomes = [&](std::pair<int, int> size) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (geometry() != size && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        return geometry() == size;
    };
    const std::pair<int, int> windowed = geometry();
    send("key alt+Return");
    ASSERT_TRUE(becomes({1280, 1024})) << "the window does not cover the screen";
    EXPECT_TRUE(eventuallyShows(promptCursorShows)) << "the picture is not whole in full screen";
    send("key alt+Return");
    ASSERT_TRUE(becomes(windowed)) << "the window does not get its size back";
    EXPECT_TRUE(eventuallyShows(promptCursorShows)) << "the picture is not whole after full screen";
}

TEST_F(SdlWindowRun, CtrlF5SavesTheScreenAtItsOwnResolution) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    send("key ctrl+F5");
    send("key ctrl+F5");
    hostio::RgbaImage first, second;
    std::string error;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(work_ / "pelundo3-0002.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(hostio::readPng(work_ / "pelundo3-0001.png", first, error)) << error << log();
    ASSERT_TRUE(hostio::readPng(work_ / "pelundo3-0002.png", second, error)) << error;
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_GE(first.width, 640); // the text screen, not the window
    EXPECT_LE(first.width, 720);
    EXPECT_EQ(first.height, 400);
    // The keys never reached the program: the title screen still waits for its first answer.
    program_->stop();
}

// F1 shows the English help over the screen and F1 hides it again; the key never reaches the
// program, and the emulated screen (Ctrl+F5) never holds the help.
TEST_F(SdlWindowRun, F1ShowsTheEnglishHelpOverTheScreenOnly) {
    start();
    const std::string prompt = "Schermo N\xF8 (1..2, 7..11, 13): ";
    ASSERT_TRUE(waitForText(prompt));
    auto panelPixels = [](const hostio::RgbaImage& shot) {
        int count = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                Rgb p = pixelOf(shot, x, y);
                count += p.b > p.r + 30 && p.b > p.g + 20 && p.b < 100; // dark blue
            }
        return count;
    };
    EXPECT_EQ(panelPixels(screenshot()), 0);
    send("key F1");
    EXPECT_TRUE(eventuallyShows([&](const hostio::RgbaImage& shot) {
        return panelPixels(shot) > 20000;
    })) << "no help panel";
    std::string text = screenTextNow();
    EXPECT_NE(text.find(prompt), std::string::npos) << text;
    EXPECT_EQ(text.find("English"), std::string::npos) << "the help is in display memory";
    send("key F1");
    EXPECT_TRUE(eventuallyShows([&](const hostio::RgbaImage& shot) {
        return panelPixels(shot) == 0;
    })) << "the help stays after F1 again";
    // The program took no key: its answer is still empty, and typing goes on as before.
    send("type 1");
    EXPECT_TRUE(waitForText(prompt + "1 "));
}

} // namespace
