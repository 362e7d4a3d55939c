#pragma once
// Folder audio/: may use platform/base/ (the speaker's events) only.
// Band-limited square-wave synthesis of the speaker's output: every edge is placed at its
// exact time as a band-limited step, then a DC-blocking high-pass; 16-bit mono.

#include "platform/base/host.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

class SquareSynth {
  public:
    static constexpr int defaultSampleRateHz = 48000;

    explicit SquareSynth(int sampleRateHz = defaultSampleRateHz);
    ~SquareSynth();
    SquareSynth(const SquareSynth&) = delete;
    SquareSynth& operator=(const SquareSynth&) = delete;

    // Takes one speaker change. Changes arrive in the order the speaker made them; one with
    // cancelLater voids the changes taken earlier for later times. A change for a time
    // already rendered takes effect at once: at the first sample not yet committed, at most
    // 30 samples after the next one rendered (a sample is committed once the edges within
    // half a band-limited step after it are known).
    void apply(const platform::SpeakerEvent& event);

    // Renders the next count samples. Afterwards renderedSamples() has grown by count. The
    // samples do not depend on how the rendering is split into calls.
    void render(std::int16_t* out, std::size_t count);
    std::uint64_t renderedSamples() const;
    int sampleRateHz() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace audio
