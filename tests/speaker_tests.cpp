// The tone service: its queue against the machine clock, its tone lengths, its failures, and
// the tone log that lists every call.

#include "host/common/command_line.h"
#include "host/common/tone_log.h"
#include "host/headless/headless_host.h"
#include "platform/base/attached_host.h"
#include "platform/base/errors.h"
#include "platform/base/null_host.h"
#include "platform/speaker/speaker.h"
#include "support/attached_machine.h"
#include "support/process.h"
#include "util/output_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::SpeakerEvent;
using platform::timerPeriodSeconds;

// A machine whose clock moves only when the program waits, as far as it asks; it keeps
// everything the speaker tells it.
class ClockHost : public platform::NullHost {
  public:
    // Events arrive while a tone is being queued, not when it sounds. A tone with a length reports
    // two, its start and its silence, so the second carries a time the clock has not yet reached.
    void speakerEvent(const SpeakerEvent& event) override { events.push_back(event); }
    void toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                       int errorNumber) override {
        log.record(timeSeconds, frequencyHz, durationTicks, errorNumber);
    }

    std::vector<SpeakerEvent> events;
    hostio::ToneLog log;
};

// Every test shares the one speaker behind platform::speaker(), so it is reset on both sides of a
// test and no queue carries over. The host is a member and outlives TearDown, which detaches it
// before it is destroyed.
class Speaker : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::speaker().reset();
        platform::attachHost(host);
    }
    void TearDown() override {
        platform::detachHost();
        platform::speaker().reset();
    }
    // Plays a tone and returns the clock when the call returns.
    double play(int frequencyHz, float durationTicks) {
        // The frequency is passed as a signed 16-bit number; the tests stay within -32768 to
        // 32767, so the cast loses nothing.
        platform::playTone(static_cast<std::int16_t>(frequencyHz), durationTicks);
        return host.clockSeconds();
    }

    ClockHost host;
};

::testing::AssertionResult isEvent(const SpeakerEvent& event, double timeSeconds,
                                   double frequencyHz, bool cancelLater) {
    // Times and frequencies come from divisions, hence the tolerance; 1e-9 s is tiny beside a
    // timer period of about 1.7 ms. The cancel flag must match exactly.
    if (std::fabs(event.timeSeconds - timeSeconds) < 1e-9 &&
        std::fabs(event.frequencyHz - frequencyHz) < 1e-9 && event.cancelLater == cancelLater)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "event {" << event.timeSeconds << ", " << event.frequencyHz << ", "
           << event.cancelLater << "}, expected {" << timeSeconds << ", " << frequencyHz << ", "
           << cancelLater << "}";
}

// In timer periods, the second call returns at 132 - 1 = 131 and the third at 132 + 66 - 1 = 197,
// while the queue ends at 231. A call thus waits for the tone before it, not for its own.
TEST_F(Speaker, EachRequestWaitsUntilTheToneBeforeItIsWithinOneTimerPeriodOfItsEnd) {
    const double first = platform::toneLengthSeconds(4);  // 132 periods
    const double second = platform::toneLengthSeconds(2); // 66 periods
    const double third = platform::toneLengthSeconds(1);  // 33 periods

    EXPECT_EQ(play(440, 4), 0.0); // nothing sounds: it starts at once
    EXPECT_DOUBLE_EQ(play(262, 2), first - timerPeriodSeconds);
    EXPECT_DOUBLE_EQ(play(523, 1), first + second - timerPeriodSeconds);
    EXPECT_DOUBLE_EQ(platform::speaker().queueEndSeconds(), first + second + third);

    // The silence ending one tone and the start of the next share the same time, so the queue has
    // no gaps. Frequencies follow from a whole divisor: 1193180 / 440 = 2711.77 is cut to 2711,
    // which gives about 440.13 Hz.
    ASSERT_EQ(host.events.size(), 6u);
    EXPECT_TRUE(isEvent(host.events[0], 0.0, 1193180.0 / 2711, false));
    EXPECT_TRUE(isEvent(host.events[1], first, 0.0, false));
    EXPECT_TRUE(isEvent(host.events[2], first, 1193180.0 / 4554, false));
    EXPECT_TRUE(isEvent(host.events[3], first + second, 0.0, false));
    EXPECT_TRUE(isEvent(host.events[4], first + second, 1193180.0 / 2281, false));
    EXPECT_TRUE(isEvent(host.events[5], first + second + third, 0.0, false));

    // Once everything has played, a tone starts when it is asked for.
    host.setClockSeconds(10);
    EXPECT_EQ(play(440, 1), 10.0);
    EXPECT_TRUE(isEvent(host.events[6], 10.0, 1193180.0 / 2711, false));
}

// With n as 22 times the duration, rounded to a whole number with halves going to even, the length
// is n + n / 2 periods, the half cut down and the sum capped at 65535. For 0.5, n = 11 gives 11 +
// 5 = 16.
TEST_F(Speaker, ToneLastsTwentyTwoTimesItsDurationAndAHalfInTimerPeriods) {
    struct Case {
        float durationTicks;
        int periods;
    };
    const Case cases[] = {
        {1, 33},          // n = 22
        {0.5f, 16},       // n = 11
        {0.25f, 9},       // n = 5.5, to even 6
        {0.75f, 24},      // n = 16.5, to even 16
        {8.25f, 273},     // n = 181.5, to even 182
        {1985.5f, 65521}, // n = 43681
        {1986, 65535},    // n = 43692: 65538 periods, at most 65535
        {65535.49f, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durationTicks);
        // Without the reset and the clock put back to 0, the tone would queue behind the previous
        // case; clearing the events keeps the indexes 0 and 1 valid.
        platform::speaker().reset();
        host.events.clear();
        host.setClockSeconds(0);
        play(440, c.durationTicks);
        ASSERT_EQ(host.events.size(), 2u);
        EXPECT_NEAR(host.events[1].timeSeconds - host.events[0].timeSeconds,
                    c.periods * 2048.0 / 1193180.0, 1e-9);
    }
}

// The second call returns one period before the first tone ends, so at that moment the first still
// sounds and the second has not begun. The zero duration has to deal with both.
TEST_F(Speaker, DurationZeroStopsTheSoundingToneAndDropsTheWaitingOne) {
    play(440, 10);
    double now = play(262, 10);  // waits behind the first
    EXPECT_EQ(play(20, 0), now); // any frequency: it is not examined
    ASSERT_EQ(host.events.size(), 5u);
    // The one event with cancelLater set silences the speaker now and also voids the events
    // already reported for later times, here numbers 2 and 3.
    EXPECT_TRUE(isEvent(host.events[4], now, 0.0, true));
    EXPECT_EQ(platform::speaker().queueEndSeconds(), now);

    // The next tone does not wait: nothing sounds.
    EXPECT_EQ(play(330, 1), now);
    EXPECT_TRUE(isEvent(host.events[5], now, 1193180.0 / 3615, false));
}

// 22 x 0.0227 is 0.4994, which rounds to 0. Such a call neither waits nor stops the sounding tone,
// unlike a duration of exactly zero, yet it is still logged: three calls, three lines.
TEST_F(Speaker, DurationRoundingToNoPeriodDoesNothing) {
    play(440, 10);
    for (float durationTicks : {0.015625f, 0.0227f}) // 22 x duration rounds to 0
        EXPECT_EQ(play(262, durationTicks), 0.0);
    EXPECT_EQ(host.events.size(), 2u);
    EXPECT_EQ(platform::speaker().queueEndSeconds(), platform::toneLengthSeconds(10));
    EXPECT_EQ(host.log.lines().size(), 3u);
}

TEST_F(Speaker, InvalidCallsFailWithError5AfterBeingLogged) {
    struct Case {
        int frequencyHz;
        float durationTicks;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // Negative zero is refused although it compares equal to 0, so the sign counts by itself. The
    // upper limit lies between 65535.49 and 65535.5. Frequency 36 would need the divisor 33143,
    // above 32767, while 37 needs 32248 and is accepted below.
    const Case failing[] = {{440, -1},       {440, -0.0f},     {440, 65535.5f},
                            {440, infinity}, {440, -infinity}, {1, 1},
                            {36, 1},         {-5, 1},          {-32768, 0.5f}};
    for (const Case& c : failing) {
        SCOPED_TRACE(testing::Message() << c.frequencyHz << " " << c.durationTicks);
        // An empty log for each case lets the check below demand exactly one line, the failed
        // call's own.
        host.log = {};
        try {
            play(c.frequencyHz, c.durationTicks);
            ADD_FAILURE() << "no error";
        } catch (const platform::NumberedError& error) {
            EXPECT_EQ(error.number(), 5);
            EXPECT_EQ(error.service(), platform::Service::Tone);
        }
        ASSERT_EQ(host.log.lines().size(), 1u);
        EXPECT_EQ(host.log.lines()[0].substr(host.log.lines()[0].size() - 2), " 5");
    }
    // The events are not cleared between cases, so this single check shows that none of the
    // failing calls reached the queue.
    EXPECT_TRUE(host.events.empty());

    // The pairs with duration 0 pass with frequencies 20 and -5, which fail with a real duration:
    // the duration is looked at first.
    const Case valid[] = {{37, 1}, {32767, 1}, {0, 1}, {440, 65535.49f}, {20, 0}, {-5, 0}};
    for (const Case& c : valid) {
        SCOPED_TRACE(testing::Message() << c.frequencyHz << " " << c.durationTicks);
        platform::speaker().reset();
        EXPECT_NO_THROW(play(c.frequencyHz, c.durationTicks));
    }
}

// Both tones take their place in the queue like audible ones, with a start and an end event each;
// event 2 is therefore the start of the second tone.
TEST_F(Speaker, InaudibleFrequencies) {
    play(32767, 1); // 1193180 / 36: above hearing, played as silence by the synthesis
    play(0, 1);     // no wave at all
    ASSERT_EQ(host.events.size(), 4u);
    EXPECT_DOUBLE_EQ(host.events[0].frequencyHz, 1193180.0 / 36);
    EXPECT_EQ(host.events[2].frequencyHz, 0.0);
}

// A line holds the time with six decimals, the frequency, the duration with up to nine significant
// digits and, only for a failed call, the error number. The second call waits for most of the
// first tone but is still listed at 0.
TEST_F(Speaker, ToneLogListsEveryCallInOrder) {
    play(262, 8.25f);
    play(440, 0.1f);
    host.setClockSeconds(12.4);
    EXPECT_THROW(play(32767, -0.25f), platform::NumberedError);
    play(20, 0);
    const std::vector<std::string> expected = {
        "0.000000 262 8.25",
        "0.000000 440 0.100000001", // the time of the call, before its wait; the single of 0.1
        "12.400000 32767 -0.25 5",
        "12.400000 20 0",
    };
    EXPECT_EQ(host.log.lines(), expected);
}

TEST(ToneLog, WritesAllLinesOrNothing) {
    testing_support::ScratchDirectory scratch;
    hostio::ToneLog log;
    log.record(0, 440, 1, 0);
    log.record(1.5, 1, 1, 5);
    {
        // The inner block ends the life of the output before the file is read back.
        hostio::OutputFile out("the tone log", scratch / "tones.txt");
        ASSERT_TRUE(log.write(out));
    }
    EXPECT_EQ(testing_support::readFileText(scratch / "tones.txt"),
              "0.000000 440 1\n1.500000 1 1 5\n");

    // A missing folder is found when the output is opened, before anything is written.
    EXPECT_THROW(hostio::OutputFile("the tone log", scratch / "missing" / "tones.txt"),
                 hostio::HostFailure);
    // Only tones.txt may be in the folder: neither the finished write nor the failed opening
    // leaves another entry behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(HeadlessSpeaker, RecordsTheTonesAndTheirLogAsTheyWereQueued) {
    testing_support::ScratchDirectory scratch;
    hostio::HeadlessOutputs outputs;
    outputs.wavPath = scratch / "music.wav";
    outputs.tonesPath = scratch / "tones.txt";
    double endSeconds = 0;
    {
        // The attachment is declared after the host and so is destroyed first, while the host
        // still exists. The queue end is read inside the block, before that destructor resets the
        // machine.
        hostio::HeadlessHost host({}, outputs);
        testing_support::AttachedMachine attached(host);
        platform::playTone(440, 4);
        platform::playTone(32767, 2);
        platform::playTone(262, 4);
        host.finish();
        endSeconds = platform::speaker().queueEndSeconds();
    }
    EXPECT_NEAR(endSeconds, 2 * platform::toneLengthSeconds(4) + platform::toneLengthSeconds(2),
                1e-12);

    SF_INFO info{};
    SNDFILE* file = sf_open((scratch / "music.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // One sample per frame is right only for a recording with a single channel.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
    sf_read_short(file, samples.data(), info.frames);
    sf_close(file);
    // The queue lasts 132 + 66 + 132 = 330 periods, about 0.5664 s or 27188 samples at 48000 a
    // second; the recording is 26 samples longer, give or take one.
    EXPECT_NEAR(static_cast<double>(samples.size()), endSeconds * 48000 + 26, 1.0);

    // Loud during the two tones, silent (after the blocker settles) in the inaudible one.
    auto peakBetween = [&](double fromSeconds, double toSeconds) {
        int peak = 0;
        for (auto i = static_cast<std::size_t>(fromSeconds * 48000);
             i < static_cast<std::size_t>(toSeconds * 48000); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        return peak;
    };
    const double tone = platform::toneLengthSeconds(4), rest = platform::toneLengthSeconds(2);
    // The margins of 0.01 s keep the edges of the tones out of the peaks. The inaudible tone lasts
    // about 0.113 s, so some 0.063 s of it remain after the 0.05 s of settling.
    EXPECT_GT(peakBetween(0.01, tone - 0.01), 9000);
    EXPECT_LT(peakBetween(tone + 0.05, tone + rest), 2000);
    EXPECT_GT(peakBetween(tone + rest + 0.01, endSeconds - 0.01), 9000);

    // The second call is listed at 0, before its wait, and returns after 131 periods, 0.224851 s.
    // The third is made at that moment and is listed with it.
    EXPECT_EQ(testing_support::readFileText(scratch / "tones.txt"),
              "0.000000 440 4\n0.000000 32767 2\n0.224851 262 4\n");
}

} // namespace
