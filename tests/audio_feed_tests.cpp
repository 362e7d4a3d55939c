// The page's sound feed (host/web/page/audio_feed.h), built natively: how far ahead of the
// worklet it renders follows how late the page has been, and the machine clock still follows
// the samples played.
#include "audio/band_limited_step.h"
#include "host/web/page/audio_feed.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using hostio::AudioFeed;

// A page that tops the worklet up every `step` samples played, the worklet having played `gap`
// samples of what it was given by the time the next top-up arrives (the fewest it had left is
// what it was given less the gap).
struct Page {
    AudioFeed feed;
    std::uint64_t played = 0;

    void tick(std::uint64_t step, std::uint64_t gap) {
        const std::uint64_t given = feed.leadSamples();
        played += step;
        feed.playedSamples(played, gap >= given ? 0 : given - gap);
        feed.holdClock(); // tops up to the lead with silence
        feed.clearRendered();
    }
    void playFor(double seconds, std::uint64_t gap) {
        const auto end = played + static_cast<std::uint64_t>(seconds * AudioFeed::sampleRateHz);
        while (played < end)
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
    const double edge = audio::BandLimitedStep::leadSamples;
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

} // namespace
