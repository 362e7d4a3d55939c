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
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testing_support;
namespace fs = std::filesystem;
using SdlWindowRun = WindowRunTest;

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

} // namespace
