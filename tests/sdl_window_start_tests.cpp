// The window's start and end under Xvfb: a quit request, no sound device, no display.

#include "support/process.h"
#include "support/window_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testing_support;
namespace fs = std::filesystem;
using SdlWindowRun = WindowRunTest;

// A picture other than the folder's: the quadrants' file with every pixel colour 4 (red).
std::vector<unsigned char> redPicture() {
    std::vector<unsigned char> red = quadrantPicture();
    std::fill(red.begin() + 7, red.end(), 4);
    return red;
}

// The screen shows that picture: red in the top-left and the bottom-right quadrants.
bool redAllOver(const hostio::RgbaImage& shot) {
    for (auto [x, y] : {std::pair{80.0, 50.0}, {240.0, 150.0}}) {
        auto [wx, wy] = windowPoint(shot, 320, 200, x, y);
        Rgb p = pixelOf(shot, wx, wy);
        if (!(p.r > 120 && p.g < 60 && p.b < 60))
            return false;
    }
    return true;
}

// A request to quit (the window's close button, or SIGTERM as here: SDL turns both into the same
// quit event) ends the run at once with status 0 and finished outputs.
TEST_F(SdlWindowRun, QuitRequestEndsTheRunAndWritesTheToneLog) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    program_->signal(SIGTERM);
    std::optional<int> status = program_->waitForExit(10s);
    ASSERT_TRUE(status) << "the program did not end\n" << log();
    EXPECT_EQ(*status, 0) << log();
    EXPECT_TRUE(fs::exists(dir_ / "tones.txt"));
}

// Without a sound device the window runs silent and says so in one line of its own, not the
// sound library's (ALSA writes eight lines for a card it cannot find).
TEST_F(SdlWindowRun, NoSoundDeviceIsOneLine) {
    start({"SDL_AUDIODRIVER=alsa", "ALSA_CARD=pelundo3-no-such-card"});
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << log();
    program_->signal(SIGTERM);
    std::optional<int> status = program_->waitForExit(10s);
    ASSERT_TRUE(status) << "the program did not end\n" << log();
    std::string text = log();
    EXPECT_EQ(text.rfind("pelundo3: no sound device (", 0), 0u) << text;
    EXPECT_NE(text.find("); playing silently\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(SdlWindowStart, NoDisplayServerGivesOneLineSuggestingHeadlessAndStatus2) {
    ScratchDirectory dir;
    std::vector<std::string> environment = childSanitizerOptions();
    environment.insert(environment.end(),
                       {"DISPLAY=:31999", "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"});
    ProcessResult result = runProcess(PELUNDO3_BINARY, {}, {}, dir.path(), environment);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError.rfind("pelundo3: ", 0), 0u) << result.standardError;
    EXPECT_NE(result.standardError.find("--headless"), std::string::npos);
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
}

// SDL is loaded only when a window is opened: where it cannot be loaded (here a file of that
// name that is no library, found first), asking for a window says so in one line with status 2,
// and a headless run, which never opens one, plays as it always does.
TEST(SdlWindowStart, WithoutTheWindowsLibraryAWindowIsOneLineAndHeadlessRuns) {
    ScratchDirectory dir;
    fs::create_directory(dir / "lib");
    writeFileBytes(dir / "lib" / "libSDL2-2.0.so.0", {'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'});
    writeFileBytes(dir / "PELUNDO3.BSV", quadrantPicture());
    std::vector<std::string> environment = childSanitizerOptions();
    environment.insert(environment.end(),
                       {"LD_LIBRARY_PATH=" + (dir / "lib").string(), "DISPLAY=:31999",
                        "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"});

    ProcessResult window =
        runProcess(PELUNDO3_BINARY, {"--answers", "13,0,ASLRRS"}, {}, dir.path(), environment);
    EXPECT_EQ(window.exitStatus, 2);
    EXPECT_EQ(window.standardError.rfind("pelundo3: cannot open a window (cannot load "
                                         "libSDL2-2.0.so.0",
                                         0),
              0u)
        << window.standardError;
    EXPECT_NE(window.standardError.find("--headless"), std::string::npos);
    EXPECT_EQ(std::count(window.standardError.begin(), window.standardError.end(), '\n'), 1)
        << window.standardError;

    ProcessResult headless = runProcess(
        PELUNDO3_BINARY, {"--headless", "--answers", "13,0,ASLRRS", "--tones", "tones.txt"}, {},
        dir.path(), environment);
    EXPECT_EQ(headless.exitStatus, 0) << headless.standardError;
    EXPECT_FALSE(readFileText(dir / "tones.txt").empty());
}

// A picture dropped on the window (as a file manager drops it) is what the next run plays: once
// the program has ended, it runs again in a new window with the dropped picture, and the
// picture file of the folder is not read.
TEST_F(SdlWindowRun, ADroppedPictureIsPlayedByTheNextRun) {
#ifndef PELUNDO3_XDND_DROP
    GTEST_SKIP() << "built without Xlib: no drop helper";
#else
    std::vector<unsigned char> red = redPicture();
    writeFileBytes(dir_ / "red.bsv", red);
    start();
    ASSERT_TRUE(waitForText("Schermo N\xF8 (1..2, 7..11, 13): "));
    ProcessResult drop = session_->x(std::string(PELUNDO3_XDND_DROP) + " " + window_ + " '" +
                                     (dir_ / "red.bsv").string() + "'");
    ASSERT_EQ(drop.exitStatus, 0) << drop.standardError;
    const std::string next = "pelundo3: the next run plays " + (dir_ / "red.bsv").string() + "\n";
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (log().find(next) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(log().find(next), std::string::npos) << log();

    // Ctrl+C ends this run (the program's own interruption); the next one opens its window.
    send("key ctrl+c");
    const std::string first = window_;
    // The interruption waits for a key (after emptying the keyboard buffer): a key at a time
    // until its window has gone.
    ASSERT_TRUE(waitForText("*Interruzione*"));
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (session_->x("xdotool getwindowname " + first + " >/dev/null 2>&1").exitStatus != 0)
            break;
        send("key --window " + first + " space");
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_NO_FATAL_FAILURE(findWindow(first));
    answer("Schermo N\xF8 (1..2, 7..11, 13): ", "13");
    ASSERT_TRUE(waitForText("ANCHE DOPO la SCHERMATA"));
    send("key space");
    EXPECT_TRUE(eventuallyShows(redAllOver)) << "the dropped picture is not shown";
    program_->stop();
#endif
}

// "Open with" from a file manager runs the desktop entry's command with the file for %f: the
// window plays that picture, not the folder's picture file.
TEST_F(SdlWindowRun, TheDesktopEntrysCommandPlaysTheFileItIsGiven) {
    std::string entry =
        readFileText(fs::path(PELUNDO3_SOURCE_DIR) / "packaging" / "pelundo3.desktop");
    const std::string exec = "\nExec=pelundo3 %f\n";
    ASSERT_NE(entry.find(exec), std::string::npos) << entry;
    std::vector<unsigned char> red = redPicture();
    writeFileBytes(dir_ / "opened.bsv", red);
    start({}, {(dir_ / "opened.bsv").string()});
    answer("Schermo N\xF8 (1..2, 7..11, 13): ", "13");
    ASSERT_TRUE(waitForText("ANCHE DOPO la SCHERMATA"));
    send("key space");
    EXPECT_TRUE(eventuallyShows(redAllOver)) << "the opened picture is not shown";
    program_->stop();
}

} // namespace
