// The page's sound feed (host/web/page/audio_feed.h), built natively: how far ahead of the
// worklet it renders follows how late the page has been, the machine clock runs ahead of the
// samples played by that lead at most, and a change is placed at its exact sample.
#include "audio/square_synth.h"
#include "host/web/page/audio_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using hostio::AudioFeed;

// A page that tops the worklet up every `step` samples played, the worklet having played `gap`
// samples of what it was given by the time the next top-up arrives (the fewest it had left is
// what it was given less the gap). The speaker sounds a tone from the start, unless silent.
struct Page {
    explicit Page(bool silent = false) {
        if (!silent)
            feed.apply({0, 440.0, false});
    }
    AudioFeed feed;
    std::uint64_t played = 0;
    std::vector<std::int16_t> fed;

    void tick(std::uint64_t step, std::uint64_t gap) {
        const std::uint64_t given = feed.leadSamples();
        played = std::min<std::uint64_t>(played + step, fed.size()); // never more than it was given
        feed.playedSamples(played, gap >= given ? 0 : given - gap);
        feed.holdClock(); // tops up to the lead with silence
        keep();
    }
    // Keeps what the feed rendered, as the worklet's 16-bit samples.
    void keep() {
        for (float sample : feed.takeRendered())
            fed.push_back(static_cast<std::int16_t>(std::lround(sample * 32768.0f)));
        feed.clearRendered();
    }
    void playFor(double seconds, std::uint64_t gap) {
        for (double t = 0; t < seconds; t += 512.0 / AudioFeed::sampleRateHz)
            tick(512, gap);
    }
};

TEST(AudioFeedLead, StartsSafeFallsToTheFloorAndRisesAtOnceOnALateTopUp) {
    Page page;
    page.feed.holdClock();
    EXPECT_EQ(page.feed.leadSamples(), AudioFeed::startLeadSamples);
    // A steady page: after the run's first window the lead falls to the floor.
    page.playFor(1.0, 600);
    EXPECT_EQ(page.feed.leadSamples(), AudioFeed::startLeadSamples);
    page.playFor(1.5, 600);
    EXPECT_EQ(page.feed.leadSamples(), AudioFeed::minLeadSamples);

    // A top-up late by 1800 samples (of the 2048 given): the lead covers that and the margin at
    // once.
    page.tick(512, 1800);
    EXPECT_EQ(page.feed.leadSamples(), 1800 + AudioFeed::leadMarginSamples);
    // The worklet still holds what it was given before the rise: no second rise from that.
    page.tick(512, 600);
    EXPECT_EQ(page.feed.leadSamples(), 1800 + AudioFeed::leadMarginSamples);
    // It stays up for the rest of the window and the whole next one, then falls back.
    page.playFor(15.0, 600);
    EXPECT_EQ(page.feed.leadSamples(), 1800 + AudioFeed::leadMarginSamples);
    page.playFor(6.0, 600);
    EXPECT_EQ(page.feed.leadSamples(), AudioFeed::minLeadSamples);
}

TEST(AudioFeedLead, RunningDryDoublesWhatItHadAndTheLeadStaysBounded) {
    Page page;
    page.playFor(2.5, 600);
    ASSERT_EQ(page.feed.leadSamples(), AudioFeed::minLeadSamples);
    page.tick(512, AudioFeed::minLeadSamples); // ran dry: late by an unknown amount more
    EXPECT_EQ(page.feed.leadSamples(),
              2 * AudioFeed::minLeadSamples + AudioFeed::leadMarginSamples);
    for (int i = 0; i < 8; i++)
        page.tick(512, 1'000'000);
    EXPECT_EQ(page.feed.leadSamples(), AudioFeed::maxLeadSamples);
}

TEST(AudioFeedLead, TheClockRunsAheadOfThePlayedSamplesByTheLeadAtMost) {
    Page page;
    page.playFor(2.5, 600);
    ASSERT_EQ(page.feed.leadSamples(), AudioFeed::minLeadSamples);
    const double start = page.feed.clockSeconds();
    const double startSample = page.feed.feedSampleOf(start);
    const auto ahead = [&] {
        return page.feed.feedSampleOf(page.feed.clockSeconds()) - static_cast<double>(page.played);
    };
    const double edge = audio::SquareSynth::placedAheadSamples;
    EXPECT_FALSE(page.feed.advanceClockTo(start + 10));
    EXPECT_LE(ahead(), AudioFeed::minLeadSamples + edge);
    EXPECT_GT(ahead(), AudioFeed::minLeadSamples - 128.0);
    // A late top-up raises the lead: the clock may go further, on the same feed samples.
    const std::uint64_t given = page.feed.leadSamples();
    page.played += 512;
    page.feed.playedSamples(page.played, given - 1800);
    EXPECT_FALSE(page.feed.advanceClockTo(start + 10));
    EXPECT_LE(ahead(), 1800 + AudioFeed::leadMarginSamples + edge);
    EXPECT_GT(ahead(), 1800 + AudioFeed::leadMarginSamples - 128.0);
    EXPECT_DOUBLE_EQ(page.feed.feedSampleOf(start), startSample);
}

// A change for the clock's own time, after the clock stood a while, is placed at its exact
// sample: the feed's samples equal a synthesizer's given the same changes at their samples.
TEST(AudioFeed, AChangeForNowIsPlacedAtItsExactSample) {
    Page page(true);
    page.playFor(0.5, 600);
    page.tick(3, 600); // the feed's end anywhere within a group of samples
    // Settled silence: nothing more is rendered ahead, the worklet may run dry.
    EXPECT_TRUE(page.feed.mayRunDry());
    const std::size_t settled = page.fed.size();
    page.tick(512, 600);
    EXPECT_EQ(page.fed.size(), settled);
    const double now = page.feed.clockSeconds();
    const double at = page.feed.feedSampleOf(now) / AudioFeed::sampleRateHz;
    page.feed.apply({now, 440.0, false});
    page.feed.apply({now + 0.01, 0.0, false});
    page.played += 4096;
    page.feed.playedSamples(page.played, std::nullopt);
    EXPECT_FALSE(page.feed.mayRunDry());
    page.feed.advanceClockTo(now + 0.05);
    page.keep();
    ASSERT_GT(page.fed.size(), page.feed.feedSampleOf(now + 0.01) + 100);
    // The tone's ringing after it is rendered ahead until it has settled again.
    for (int i = 0; i < 20 && !page.feed.mayRunDry(); i++)
        page.tick(512, 600);
    EXPECT_TRUE(page.feed.mayRunDry());

    audio::SquareSynth reference(AudioFeed::sampleRateHz);
    reference.apply({at, 440.0, false});
    reference.apply({at + 0.01, 0.0, false});
    std::vector<std::int16_t> expected(page.fed.size());
    reference.render(expected.data(), expected.size());
    EXPECT_EQ(page.fed, expected);
}

} // namespace
