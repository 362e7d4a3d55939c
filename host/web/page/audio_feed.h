#pragma once
// The speaker's sound for the page's AudioWorklet, and the machine clock that it drives.
//
// The synthesizer renders the feed a fixed lead ahead of what the worklet has played, so the
// machine clock moves only as fast as the sound really plays: when the worklet stops (the tab
// is hidden, the audio is suspended) the clock stops and the program waits, losing nothing.
// While the program waits for a key with nothing to play, the clock stands still and the feed
// goes on with the synthesizer's silence, so the machine time of every tone depends only on
// what was typed when, as in a headless run. Single-threaded: the page's thread only.

#include "audio/band_limited_step.h"
#include "audio/square_synth.h"
#include "platform/base/host_types.h"

#include <cstdint>
#include <vector>

namespace hostio {

class AudioFeed {
  public:
    static constexpr int sampleRateHz = audio::SquareSynth::defaultSampleRateHz;
    // Samples rendered ahead of the worklet's playing position: 85 ms, the most that the page
    // thread may be late (a long frame, a garbage collection) before the sound runs dry.
    static constexpr std::uint64_t leadSamples = 4096;

    AudioFeed();

    // Machine time in seconds; never decreases.
    double clockSeconds() const { return clockSeconds_; }
    // The worklet has played this many samples of the feed in all.
    void playedSamples(std::uint64_t samples);

    // Moves the clock towards target as far as the sound played allows; true once there.
    bool advanceClockTo(double targetSeconds);
    // The clock stands; the feed is topped up with what the synthesizer plays meanwhile.
    void holdClock();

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
    std::uint64_t renderLimit() const { return played_ + leadSamples; }
    void renderTo(std::uint64_t endSample);

    audio::SquareSynth synth_;
    double clockSeconds_ = 0;
    // Feed sample of machine time 0: grows while the clock is held. The synthesizer renders
    // up to BandLimitedStep::leadSamples before the clock's sample, so that a change for "now"
    // still gets its whole band-limited edge.
    double offsetSamples_ = audio::BandLimitedStep::leadSamples;
    std::uint64_t played_ = 0;
    std::vector<float> rendered_;
    std::vector<std::int16_t> block_;
};

} // namespace hostio
