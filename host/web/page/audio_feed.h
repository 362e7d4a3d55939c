#pragma once
// The speaker's sound for the page's AudioWorklet, and the machine clock that it drives.
//
// The synthesizer renders the feed a fixed lead ahead of what the worklet has played, so the
// machine clock moves only as fast as the sound really plays: when the worklet stops (the tab
// is hidden, the audio is suspended) the clock stops and the program waits, losing nothing.
// While the program waits for a key with nothing to play, the clock stands still and the feed
// goes on with the synthesizer's silence, so the machine time of every tone depends only on
// what was typed when, as in a headless run. Single-threaded: the page's thread only.

#include "audio/square_synth.h"
#include "platform/base/host_types.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace hostio {

class AudioFeed {
  public:
    static constexpr int sampleRateHz = audio::SquareSynth::defaultSampleRateHz;
    // The lead: how far the feed is rendered ahead of the worklet's playing position. It is
    // how late the page's thread may be (a long frame, a garbage collection, the program's own
    // work while the clock stands, a busy machine) before the sound runs dry, and it is also
    // how long after a key its sound is heard. So it follows how late the page has really
    // been: the worst gap of the last two windows (what the worklet played from one top-up to
    // the next) plus a margin, within bounds. A run starts with startLeadSamples for its first
    // window, which is shorter (the run's start does the program's heaviest work); a gap raises
    // the lead at once, and it falls back only after two windows without one. The floor is
    // 85 ms: on a busy machine the page's thread is at times late by more than that already,
    // and no lower floor kept the sound from running dry as well.
    static constexpr std::uint64_t startLeadSamples = 4096;  // 85 ms
    static constexpr std::uint64_t minLeadSamples = 4096;    // 85 ms
    static constexpr std::uint64_t maxLeadSamples = 16384;   // 341 ms
    static constexpr std::uint64_t leadMarginSamples = 1024; // 21 ms
    static constexpr std::uint64_t gapWindowSamples = 10 * sampleRateHz;
    static constexpr std::uint64_t firstWindowSamples = 2 * sampleRateHz;

    AudioFeed();

    // Machine time in seconds; never decreases.
    double clockSeconds() const { return clockSeconds_; }
    // The worklet has played this many samples of the feed in all, and since the last call the
    // fewest it had left queued after a quantum was fewestQueued (none: no report since).
    void playedSamples(std::uint64_t samples, std::optional<std::uint64_t> fewestQueued);
    std::uint64_t leadSamples() const { return lead_; }

    // Moves the clock towards target as far as the sound played allows; true once there.
    bool advanceClockTo(double targetSeconds);
    // The clock stands; the feed is topped up with what the synthesizer plays meanwhile, but
    // not once its silence has settled (quiet, and no change since or to come): then nothing
    // more is rendered ahead, so a key that
    // makes a sound after a quiet wait is heard as soon as its samples reach the worklet, not
    // a lead later.
    void holdClock();
    // True while what has been rendered ends in silence (quietSamples at most a step of 16
    // bits from zero): the worklet may then run dry, playing zeros, without an underrun.
    // Nothing is lost or moved: the clock follows the samples played, so it waits meanwhile,
    // what comes next comes that much later, and the zeros stand for that silence within a
    // step. (A page late in such silence only lengthens it.)
    bool mayRunDry() const { return quietRun_ >= quietSamples; }
    static constexpr std::uint64_t quietSamples = 1024;

    // A speaker change in machine time.
    void apply(const platform::SpeakerEvent& event);

    // The samples rendered since the last call, as floats for Web Audio (-1..1).
    std::vector<float>& takeRendered() { return rendered_; }
    void clearRendered() { rendered_.clear(); }

    // Where machine time t lies in the feed, in samples.
    double feedSampleOf(double machineSeconds) const {
        return machineSeconds * sampleRateHz + offsetSamples_;
    }

  private:
    // The first feed sample the worklet may not be given yet.
    std::uint64_t renderLimit() const { return played_ + lead_; }
    void renderTo(std::uint64_t endSample);
    bool quiet() const;

    audio::SquareSynth synth_;
    double clockSeconds_ = 0;
    // Feed sample of machine time 0: grows while the clock is held. The synthesizer renders
    // up to SquareSynth::placedAheadSamples before the clock's sample, so that a change for "now"
    // still gets its whole band-limited edge.
    double offsetSamples_ = audio::SquareSynth::placedAheadSamples;
    std::uint64_t played_ = 0;
    std::uint64_t lead_ = startLeadSamples;
    // The worst gaps of the window in progress (to windowEnd_, in samples played) and of the
    // one before; the one before starts as if it had needed the start lead.
    std::uint64_t windowEnd_ = firstWindowSamples;
    std::uint64_t worstGap_ = 0;
    std::uint64_t worstGapBefore_ = startLeadSamples - leadMarginSamples;
    // Trailing samples rendered at most quietLevel from zero; the feed sample of the latest
    // change (the latest to come, for changes taken ahead of their time).
    std::uint64_t quietRun_ = 0;
    double lastChangeSample_ = 0;
    std::vector<float> rendered_;
    std::vector<std::int16_t> block_;
};

} // namespace hostio
