// The window's playback under Xvfb: the whole run and its sound, where the music is (title and
// tile frame), pause and volume.

#include "host/sdl/sdl_audio_output.h"
#include "platform/base/host.h"
#include "platform/base/null_host.h"
#include "platform/speaker/speaker.h"
#include "support/attached_machine.h"
#include "support/sound_comparison.h"
#include "support/tone_log_line.h"
#include "support/window_session.h"
#include "util/png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testing_support;
namespace fs = std::filesystem;
using SdlWindowRun = WindowRunTest;

// The program's device buffer: the disk driver may write whole silent ones before the first.
constexpr std::size_t deviceBuffer = hostio::SdlAudioOutput::bufferSamples;

const std::regex playingTitle("PELUNDO3 - [0-9]+:[0-5][0-9] - tile [0-9]+ of 1600");

// The tile number in a playing title; 0 when none.
int tileOf(const std::string& title) {
    std::smatch match;
    static const std::regex tile(" - tile ([0-9]+) of ");
    return std::regex_search(title, match, tile) ? std::stoi(match[1]) : 0;
}

// The tone log's tones from the first one on, each as (time since the first, frequency,
// duration): what two runs of the same answers share however late their keys came.
std::vector<std::tuple<double, int, float>> relativeTones(const std::string& log) {
    std::vector<std::tuple<double, int, float>> tones;
    std::istringstream lines(log);
    std::string line;
    double first = -1;
    while (std::getline(lines, line)) {
        auto [at, frequency, duration, error] = parseToneLogLine(line);
        if (first < 0)
            first = at;
        tones.emplace_back(at - first, frequency, duration);
    }
    return tones;
}

// The whole run as a user makes it: the title screen, the picture, the answers, the music that
// changes the picture's colours tile by tile, and the ending; the sound is that of the tone log.
TEST_F(SdlWindowRun, ShowsTitleThenPicturePlaysTheLoggedTonesAndEnds) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop)) << "no title text";
    EXPECT_FALSE(showsQuadrants(screenshot()));
    ASSERT_NO_FATAL_FAILURE(playToTheFirstTile());
    // The colours change behind the music: blue (1) becomes black (0) tile by tile.
    ASSERT_TRUE(eventuallyShows([](const hostio::RgbaImage& shot) {
        auto [x, y] = windowPoint(shot, 320, 200, 2, 1);
        Rgb p = pixelOf(shot, x, y);
        return p.r < 40 && p.g < 40 && p.b < 40;
    })) << "the picture does not change during playback";
    // Some tiles of music, then the end.
    ASSERT_TRUE(waitForTitle(
        std::regex("PELUNDO3 - [0-9]+:[0-5][0-9] - tile ([1-9][0-9]|[0-9]{3,}) of 1600")))
        << "the playback does not reach tile 10: " << lastTitle();
    std::optional<int> status = finishTheRun();
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, 0);

    // The WAV holds exactly the samples the device played, however late a change reached it.
    std::vector<std::int16_t> recorded = readRawSamples(dir_ / "audio.raw");
    std::vector<std::int16_t> wav = readWavSamples(dir_ / "run.wav");
    EXPECT_TRUE(sameSamplesAfterLeadingBuffers(recorded, wav, deviceBuffer));

    // The sound is exactly the tones of the log, unless the program said that the computer
    // was too busy to play some change on time: then that change sounds where the device could
    // still place it (in the WAV as on the device), which the log cannot tell.
    if (log().find("pelundo3: the computer was too busy for ") != std::string::npos)
        return;
    std::string tones = readFileText(dir_ / "tones.txt");
    ASSERT_FALSE(tones.empty());
    struct Replay : platform::NullHost {
        std::vector<platform::SpeakerEvent> events;
        void speakerEvent(const platform::SpeakerEvent& e) override { events.push_back(e); }
    } replay;
    AttachedMachine attached(replay);
    std::istringstream lines(tones);
    std::string line;
    int toneCount = 0;
    while (std::getline(lines, line)) {
        auto [at, frequency, duration, error] = parseToneLogLine(line);
        if (error != 0)
            continue;
        // A tone starts when the speaker reads the clock after its wait: a moment after the
        // logged call when it follows silence, or later than the tone before it ends when
        // the program came late (on a busy machine, by a fraction of a sample or by many).
        // That start is measured in the sound: where it is silent just after the predicted
        // start, or where the tone's first rising edge lies within half a period of it (an
        // on-time tone after a high half-wave rises only a period later). Everything queued
        // behind it must follow at its exact sample.
        bool afterSilence = at >= platform::speaker().queueEndSeconds();
        double predictedStart = std::max(at, platform::speaker().queueEndSeconds());
        double audibleHz = platform::soundingFrequencyHz(frequency);
        auto probe = static_cast<std::size_t>(std::ceil(predictedStart * 48000)) + 2;
        bool silentThere = probe >= wav.size() || std::abs(wav[probe]) < 3000;
        std::optional<double> onset;
        if (duration > 0 && audibleHz > 0 && audibleHz < 20000) {
            onset = onsetAfter(wav, predictedStart);
            bool firstEdge = onset && *onset - predictedStart < 0.5 / audibleHz;
            if (!(afterSilence || silentThere || firstEdge))
                onset.reset();
        }
        replay.setClockSeconds(std::max(replay.clockSeconds(), onset.value_or(at)));
        platform::speaker().playTone(static_cast<std::int16_t>(frequency), duration);
        ++toneCount;
    }
    ASSERT_GT(toneCount, 3);
    double lastEvent = replay.events.back().timeSeconds;
    std::vector<std::int16_t> reference = renderReference(
        replay.events, std::min(wav.size(), static_cast<std::size_t>(lastEvent * 48000)));
    if (peakOf(reference) == 0)
        GTEST_SKIP() << "the synthesizer renders silence so far";
    ASSERT_GE(wav.size(), reference.size());
    wav.resize(reference.size());
    EXPECT_TRUE(soundsLike(wav, reference, deviceBuffer));
}

// Where the music is: while the picture plays the title tells the elapsed time and the tile of
// the plan's count, and Ctrl+F6 frames the tile being played over the picture; Ctrl+F5 saves
// display memory, which never holds the frame.
TEST_F(SdlWindowRun, TitleAndTileFrameShowWhereTheMusicIsButScreenshotsOfTheScreenDoNot) {
    start();
    ASSERT_NO_FATAL_FAILURE(playToTheFirstTile());
    EXPECT_TRUE(std::regex_match(lastTitle(), playingTitle)) << lastTitle();

    // The frame's outer line is pure magenta, a colour the picture never shows.
    auto framePixels = [](const hostio::RgbaImage& shot) {
        int count = 0;
        for (std::size_t i = 0; i < shot.pixels.size(); ++i)
            count += (shot.pixels[i] & 0xFFFFFFu) == 0xFF00FFu;
        return count;
    };
    EXPECT_EQ(framePixels(screenshot()), 0);
    send("key ctrl+F6");
    ASSERT_TRUE(eventuallyShows([&](const hostio::RgbaImage& shot) {
        return framePixels(shot) >= 40; // around a tile of 8x5 screen pixels, scaled up
    })) << "no tile frame";
    hostio::RgbaImage memory = savedScreen();
    EXPECT_EQ(memory.width, 320);
    EXPECT_EQ(framePixels(memory), 0);
    send("key ctrl+F6");
    EXPECT_TRUE(eventuallyShows([&](const hostio::RgbaImage& shot) {
        return framePixels(shot) == 0;
    })) << "the frame stays after Ctrl+F6 again";
    program_->stop();
}

// Pause: while paused the music and the picture stand (the title keeps its tile), the device
// plays silence; afterwards the run goes on, and its tones are those of a run never paused.
TEST_F(SdlWindowRun, PauseHoldsTheMusicAndItGoesOnAsIfNeverPaused) {
    auto playAndStop = [&](bool withPause) -> std::string {
        start();
        [&] { ASSERT_NO_FATAL_FAILURE(playToTheFirstTile()); }();
        EXPECT_TRUE(waitForTitle(std::regex(".* - tile ([3-9]|[0-9]{2,}) of 1600")));
        if (withPause) {
            send("key ctrl+F7");
            EXPECT_TRUE(waitForTitle(std::regex(".* - paused"))) << lastTitle();
            const std::string held = lastTitle();
            // The device goes on writing: a second of its samples, after the fade.
            // (The driver writes through a buffer of its own: the fade is within 16 buffers.)
            const auto from = fs::file_size(dir_ / "audio.raw") + 16 * 512;
            auto until = from + 48000 * 2;
            auto deadline = std::chrono::steady_clock::now() + 30s;
            while (fs::file_size(dir_ / "audio.raw") < until &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(title(), held) << "the music moved while paused";
            std::vector<std::int16_t> samples = readRawSamples(dir_ / "audio.raw");
            EXPECT_GE(samples.size() * 2, until) << "the device stopped";
            if (samples.size() * 2 >= until) {
                EXPECT_EQ(peakOf({samples.begin() + static_cast<std::ptrdiff_t>(from / 2),
                                  samples.begin() + static_cast<std::ptrdiff_t>(until / 2)}),
                          0)
                    << "sound while paused";
            }
            send("key ctrl+F7");
            const int heldTile = tileOf(held);
            auto goesOn = std::chrono::steady_clock::now() + 30s;
            while (tileOf(title()) <= heldTile && std::chrono::steady_clock::now() < goesOn)
                std::this_thread::sleep_for(50ms);
            EXPECT_GT(tileOf(lastTitle()), heldTile) << "the music does not go on";
        }
        EXPECT_TRUE(waitForTitle(std::regex(".* - tile ([2-9][0-9]|[0-9]{3,}) of 1600")));
        std::optional<int> status = finishTheRun();
        EXPECT_EQ(status, 0);
        return readFileText(dir_ / "tones.txt");
    };
    const std::string paused = playAndStop(true);
    ASSERT_FALSE(HasFatalFailure());
    const std::string plain = playAndStop(false);
    auto a = relativeTones(paused);
    auto b = relativeTones(plain);
    ASSERT_GT(std::min(a.size(), b.size()), 20u);
    // The runs end at different tiles (the stop key comes when it comes): their common part
    // holds the same tones.
    const std::size_t common = std::min(a.size(), b.size()) - 1;
    for (std::size_t i = 0; i < common; ++i) {
        EXPECT_EQ(std::get<1>(a[i]), std::get<1>(b[i])) << "tone " << i;
        EXPECT_EQ(std::get<2>(a[i]), std::get<2>(b[i])) << "tone " << i;
    }
    // A tone is requested when the queue has room, at a moment the computer's scheduling
    // decides (a busy one delays some by a tenth of a second), so single times differ between
    // runs; but the pause (more than a second) never shows: the machine clock stood.
    double longestGap = 0;
    for (std::size_t i = 1; i < common; ++i)
        longestGap = std::max(longestGap, std::get<0>(a[i]) - std::get<0>(a[i - 1]));
    EXPECT_LT(longestGap, 0.75) << "the clock ran on while paused";
}

// The volume: Ctrl+F8 five times halves what the device plays; the setting is kept for the next
// run (in the user's config folder), and the WAV is never scaled.
TEST_F(SdlWindowRun, VolumeIsKeptBetweenRunsAndScalesThePlayedSoundNeverTheWav) {
    start();
    ASSERT_TRUE(eventuallyShows(brightTextNearTheTop));
    for (int i = 0; i < 5; ++i)
        send("key ctrl+F8");
    program_->signal(SIGTERM);
    ASSERT_TRUE(program_->waitForExit(20s));
    EXPECT_EQ(readFileText(dir_ / "config" / "pelundo3" / "window.conf"), "volume=5\nmuted=0\n");

    fs::remove(dir_ / "audio.raw");
    start();
    ASSERT_NO_FATAL_FAILURE(playToTheFirstTile());
    EXPECT_TRUE(waitForTitle(std::regex(".* - tile ([1-9][0-9]|[0-9]{3,}) of 1600")));
    std::optional<int> status = finishTheRun();
    ASSERT_EQ(status, 0);
    std::vector<std::int16_t> wav = readWavSamples(dir_ / "run.wav");
    EXPECT_GT(peakOf(wav), 8000) << "the WAV is at the synthesizer's own level";
    for (std::int16_t& sample : wav)
        sample = static_cast<std::int16_t>(std::lround(sample * 0.5f));
    EXPECT_TRUE(
        sameSamplesAfterLeadingBuffers(readRawSamples(dir_ / "audio.raw"), wav, deviceBuffer));
}

} // namespace
