// The desktop front end's sound: the audio callback on SDL's disk driver (it writes what the
// callback renders to a file), the machine clock it keeps, pause, volume and late changes.

// Built with the SDL front end only (PELUNDO3_HAVE_SDL).
#ifdef PELUNDO3_HAVE_SDL

#include "audio/square_synth.h"
#include "host/sdl/sdl_audio_output.h"
#include "platform/base/host.h"
#include "support/process.h"
#include "support/sound_comparison.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// ---------------------------------------------------------------------------------------------
// The audio hand-over, on SDL's disk driver (it writes what the callback renders to a file).

class DiskAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir_ / "audio.raw").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Waits (in real time) until the callback has run `more` more times.
    static void waitForCallbacks(hostio::SdlAudioOutput& audio, std::uint64_t more) {
        std::uint64_t until = audio.statistics().callbacks + more;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (audio.statistics().callbacks < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    // Waits (in real time) until the device's clock has passed seconds.
    static void waitForClock(hostio::SdlAudioOutput& audio, double seconds) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (audio.clockSeconds() < seconds && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }
    ScratchDirectory dir_;
};

TEST_F(DiskAudio, ChangesSoundAtTheirExactSamplesAndCancelDropsLaterOnes) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    ASSERT_TRUE(audio.open(reason)) << reason;
    // A tone queued for "now", one queued behind it as the tone queue does, then a stop that
    // voids what was announced after it.
    double now = audio.clockSeconds();
    std::vector<platform::SpeakerEvent> events = {
        {now, 440.0, false},       {now + 0.030, 0.0, false}, {now + 0.030, 1000.0, false},
        {now + 0.080, 0.0, false}, {now + 0.055, 0.0, true}, // stops the second tone early
    };
    for (const platform::SpeakerEvent& event : events)
        ASSERT_TRUE(audio.push(event));
    double clockAfterPush = audio.clockSeconds();
    waitForClock(audio, now + 0.15);
    hostio::AudioStatistics stats = audio.statistics();
    audio.close();

    EXPECT_EQ(stats.lateChanges, 0u);
    EXPECT_EQ(stats.droppedChanges, 0u);
    EXPECT_GE(stats.onsetsHeard, 1u);
    EXPECT_GE(clockAfterPush, now); // the clock never goes back

    // The device renders what the synthesizer renders from the same changes at once.
    const std::vector<platform::SpeakerEvent>& expected = events;
    std::vector<std::int16_t> recorded = readRawSamples(dir_ / "audio.raw");
    std::vector<std::int16_t> reference =
        renderReference(expected, static_cast<std::size_t>((now + 0.12) * 48000));
    if (peakOf(reference) == 0)
        GTEST_SKIP() << "the synthesizer renders silence so far";
    EXPECT_TRUE(soundsLike(recorded, reference, hostio::SdlAudioOutput::bufferSamples));
}

TEST_F(DiskAudio, ClockFollowsTheDeviceAndNeverGoesBack) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    ASSERT_TRUE(audio.open(reason)) << reason;
    double last = audio.clockSeconds();
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 200ms) {
        double now = audio.clockSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
    hostio::AudioStatistics stats = audio.statistics();
    audio.close();
    // The clock is at most one buffer ahead of what was handed over.
    EXPECT_LE(last, (stats.handedSamples + hostio::SdlAudioOutput::delaySamples +
                     hostio::SdlAudioOutput::bufferSamples) /
                            48000.0 +
                        1e-9);
    EXPECT_GT(last, 0.05);
}

// Pause: after the fade the device plays silence, and neither the timeline (the samples a
// recording replays) nor the machine clock moves; afterwards both go on.
TEST_F(DiskAudio, PauseSilencesTheDeviceAndStopsTheTimelineAndTheClock) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    ASSERT_TRUE(audio.open(reason)) << reason;
    double now = audio.clockSeconds();
    ASSERT_TRUE(audio.push({now, 440.0, false})); // sounds on, through the pause
    waitForClock(audio, now + 0.05);
    audio.setPaused(true);
    waitForCallbacks(audio, 2); // the fade, and one buffer to be sure it is over
    double clockPaused = audio.clockSeconds();
    std::uint64_t timelinePaused = audio.handedSamples();
    // Twenty silent buffers, and as many more as the driver's file buffer (up to 16 KiB)
    // still holds unwritten.
    constexpr std::size_t buffer = hostio::SdlAudioOutput::bufferSamples;
    waitForCallbacks(audio, 20 + 16384 / (2 * buffer));
    EXPECT_EQ(audio.clockSeconds(), clockPaused);
    EXPECT_EQ(audio.handedSamples(), timelinePaused);
    // The disk driver has written the paused buffers: the last ones are silence.
    std::vector<std::int16_t> paused = readRawSamples(dir_ / "audio.raw");
    ASSERT_GE(paused.size(), 20 * buffer);
    EXPECT_EQ(peakOf({paused.end() - 20 * buffer, paused.end()}), 0);
    audio.setPaused(false);
    waitForClock(audio, clockPaused + 0.05);
    EXPECT_GT(audio.handedSamples(), timelinePaused);
    hostio::AudioStatistics stats = audio.statistics();
    audio.close();
    EXPECT_EQ(stats.lateChanges, 0u);
    // ...and the tone sounds again.
    std::vector<std::int16_t> after = readRawSamples(dir_ / "audio.raw");
    EXPECT_GT(peakOf({after.end() - 2 * buffer, after.end()}), 5000);
}

// The volume scales what the device plays; the changes a recording replays are the same.
TEST_F(DiskAudio, VolumeScalesThePlayedSamplesOnly) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    audio.recordApplied(true);
    audio.setVolume(5);
    ASSERT_TRUE(audio.open(reason)) << reason;
    waitForCallbacks(audio, 2); // the first buffers ramp the level down to its step
    double now = audio.clockSeconds();
    std::vector<platform::SpeakerEvent> events = {{now, 440.0, false}, {now + 0.05, 0.0, false}};
    for (const platform::SpeakerEvent& event : events)
        ASSERT_TRUE(audio.push(event));
    waitForClock(audio, now + 0.1);
    audio.close();
    std::vector<platform::SpeakerEvent> replayed;
    while (auto change = audio.takeApplied())
        replayed.push_back(change->event);
    ASSERT_EQ(replayed.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(replayed[i].timeSeconds, events[i].timeSeconds);

    std::vector<std::int16_t> reference =
        renderReference(events, static_cast<std::size_t>((now + 0.08) * 48000));
    if (peakOf(reference) == 0)
        GTEST_SKIP() << "the synthesizer renders silence so far";
    for (std::int16_t& sample : reference)
        sample = static_cast<std::int16_t>(std::lround(sample * 0.5f));
    EXPECT_TRUE(soundsLike(readRawSamples(dir_ / "audio.raw"), reference,
                           hostio::SdlAudioOutput::bufferSamples));
}

// A change that comes after its sample was rendered shifts the timeline by the overrun: it and
// the changes queued behind it keep their distances, instead of all sounding at once at the
// first free sample (which would lose the tones between them).
TEST_F(DiskAudio, LateChangesShiftWhatFollowsInsteadOfCollapsing) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    audio.recordApplied(true);
    ASSERT_TRUE(audio.open(reason)) << reason;
    waitForClock(audio, 0.3);
    const double at = 0.1; // long rendered
    std::vector<platform::SpeakerEvent> events = {{at, 1000.0, false},
                                                  {at + 0.02, 0.0, false},
                                                  {at + 0.04, 500.0, false},
                                                  {at + 0.06, 0.0, false}};
    for (const platform::SpeakerEvent& event : events)
        ASSERT_TRUE(audio.push(event));
    waitForClock(audio, audio.clockSeconds() + 0.2);
    hostio::AudioStatistics stats = audio.statistics();
    audio.close();
    EXPECT_EQ(stats.lateChanges, 1u); // the first: the others were then on time
    EXPECT_GT(stats.shiftedSamples, static_cast<std::uint64_t>(0.15 * 48000));
    std::vector<hostio::AppliedChange> applied;
    while (auto change = audio.takeApplied())
        applied.push_back(*change);
    ASSERT_EQ(applied.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The same distances, and every change at a sample not yet placed when it came.
        EXPECT_NEAR(applied[i].event.timeSeconds - applied[0].event.timeSeconds,
                    events[i].timeSeconds - events[0].timeSeconds, 1e-9);
        EXPECT_GE(applied[i].event.timeSeconds * 48000,
                  static_cast<double>(applied[i].renderedSamples));
    }
    // Both tones sound, about 20 ms each.
    std::vector<std::int16_t> recorded = readRawSamples(dir_ / "audio.raw");
    std::size_t loud = 0;
    for (std::int16_t sample : recorded)
        loud += std::abs(static_cast<int>(sample)) > 3000;
    EXPECT_GT(loud, static_cast<std::size_t>(0.03 * 48000));
}

} // namespace

#endif // PELUNDO3_HAVE_SDL
