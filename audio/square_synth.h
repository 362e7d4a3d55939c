#pragma once
// Folder audio/: what it may include is in the table of docs/layout.md.
// Band-limited square-wave synthesis of the speaker's output: every edge is placed at its
// exact time as a band-limited step, then a DC-blocking high-pass; 16-bit mono.

#include "platform/base/host_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

class SquareSynth {
  public:
    static constexpr int defaultSampleRateHz = 48000;
    // How far past the last sample handed out render() may have placed the changes: samples
    // are integrated in groups of 8 and each is final only once the edges within half a
    // band-limited step after it are placed. A change for a position at least this far past
    // renderedSamples() takes effect at its exact time.
    static constexpr int placedAheadSamples = 29;

    explicit SquareSynth(int sampleRateHz = defaultSampleRateHz);
    ~SquareSynth();
    SquareSynth(const SquareSynth&) = delete;
    SquareSynth& operator=(const SquareSynth&) = delete;

    // Takes one speaker change. Changes arrive in the order the speaker made them; one with
    // cancelLater voids the changes taken earlier for later times. A change for a time
    // already placed takes effect at once: at the first sample position not yet placed, at
    // most placedAheadSamples + 1 after the next sample rendered.
    void apply(const platform::SpeakerEvent& event);

    // Renders the next count samples. Afterwards renderedSamples() has grown by count. The
    // samples do not depend on how the rendering is split into calls. The same as
    // renderLevels() then levelsToSamples() (level_samples.h).
    void render(std::int16_t* out, std::size_t count);
    // Renders the next count levels: the samples before their conversion, which may be done
    // later or elsewhere. Counts as rendering them; the levels do not depend on how the
    // rendering is split into calls. Returns how many come before the exact silence: the
    // levels from there to count are all 0 (their samples too), so a caller may skip them.
    std::size_t renderLevels(float* out, std::size_t count);
    std::uint64_t renderedSamples() const;
    // The position (in samples) from which changes are still placed where they belong: a
    // change taken now for an earlier position takes effect here instead.
    double placedUntilSamples() const;
    int sampleRateHz() const;

    // Whether the integration works a whole group of samples to a vector where the processor
    // can (the default); false keeps the narrower form everywhere. The samples are the same
    // either way.
    void setWideVectors(bool allowed);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace audio
