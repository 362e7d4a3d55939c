#include "host/web/page/audio_feed.h"

#include <algorithm>
#include <cmath>

namespace hostio {

namespace {
constexpr double lagSamples = audio::SquareSynth::placedAheadSamples;
// The loudest sample that counts as silence: the synthesizer's own silence wavers by a step
// of its dither, so the worklet's zeros in its place differ from it by no more than that.
constexpr int quietLevel = 1;
} // namespace

AudioFeed::AudioFeed() : synth_(sampleRateHz) {}

void AudioFeed::playedSamples(std::uint64_t samples, std::optional<std::uint64_t> fewestQueued) {
    // What the worklet was given up to the last call, as far as the feed knew then: every
    // sample rendered is handed over in the same call. Past the lead only while the lead falls.
    const std::uint64_t rendered = synth_.renderedSamples();
    const std::uint64_t given = std::min(rendered - std::min(rendered, played_), lead_);
    played_ = std::max(played_, samples);
    if (played_ >= windowEnd_) {
        worstGapBefore_ = worstGap_;
        worstGap_ = 0;
        windowEnd_ = played_ + gapWindowSamples;
    }
    // The gap: what the worklet played from one top-up to the next, out of what it was given.
    // Run dry, it was late by an unknown amount more: taken as a margin more than it had (a
    // page late again at once raises the lead by as much again). In settled silence the
    // worklet is let run dry: nothing to measure.
    if (fewestQueued && *fewestQueued < given && !mayRunDry())
        worstGap_ = std::max(worstGap_, *fewestQueued == 0 ? given + leadMarginSamples
                                                           : given - *fewestQueued);
    lead_ = std::clamp(std::max(worstGap_, worstGapBefore_) + leadMarginSamples, minLeadSamples,
                       maxLeadSamples);
}

void AudioFeed::renderTo(std::uint64_t endSample) {
    endSample = std::min(endSample, renderLimit());
    while (synth_.renderedSamples() < endSample) {
        std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(endSample - synth_.renderedSamples(), 4096));
        block_.resize(count);
        synth_.render(block_.data(), count);
        for (std::int16_t sample : block_) {
            rendered_.push_back(static_cast<float>(sample) / 32768.0f);
            quietRun_ = std::abs(sample) <= quietLevel ? quietRun_ + 1 : 0;
        }
    }
}

bool AudioFeed::advanceClockTo(double targetSeconds) {
    if (targetSeconds > clockSeconds_) {
        // The latest machine time whose edges can still be rendered in full within the lead.
        const double reachable =
            (static_cast<double>(renderLimit()) + lagSamples - offsetSamples_) / sampleRateHz;
        clockSeconds_ = std::max(clockSeconds_, std::min(targetSeconds, reachable));
    }
    const double clockSample = std::floor(feedSampleOf(clockSeconds_) - lagSamples);
    if (clockSample > 0)
        renderTo(static_cast<std::uint64_t>(clockSample));
    return clockSeconds_ >= targetSeconds;
}

bool AudioFeed::quiet() const {
    const double rendered = static_cast<double>(synth_.renderedSamples());
    return mayRunDry() && rendered >= lastChangeSample_ + quietSamples;
}

void AudioFeed::holdClock() {
    // Silence that has settled needs no lead while the clock stands: a change for the clock's
    // time is then heard as soon as it reaches the worklet.
    if (!quiet())
        renderTo(renderLimit());
    // The clock's sample stays lagSamples past what has been rendered.
    offsetSamples_ = std::max(offsetSamples_, static_cast<double>(synth_.renderedSamples()) +
                                                  lagSamples - clockSeconds_ * sampleRateHz);
}

void AudioFeed::apply(const platform::SpeakerEvent& event) {
    platform::SpeakerEvent shifted = event;
    shifted.timeSeconds = feedSampleOf(event.timeSeconds) / sampleRateHz;
    lastChangeSample_ = std::max(lastChangeSample_, feedSampleOf(event.timeSeconds));
    synth_.apply(shifted);
}

} // namespace hostio
