#pragma once
// The speaker on the sound device: an SDL audio callback renders the band-limited square wave
// from speaker changes handed over through a lock-free ring. The callback never locks, never
// allocates and never waits. The machine clock is the device's sample count.

#include "audio/band_limited_step.h"
#include "audio/square_synth.h"
#include "host/sdl/event_ring.h"
#include "platform/base/host_types.h"

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace hostio {

// What the callback has seen so far (read from any thread).
struct AudioStatistics {
    std::uint64_t callbacks = 0;
    std::uint64_t handedSamples = 0;
    // Callbacks that came later than the audio handed before them lasted (the device ran dry).
    std::uint64_t underruns = 0;
    // Changes that reached the callback after their time had been rendered (so a tone began
    // or ended late).
    std::uint64_t lateChanges = 0;
    // Changes dropped because the ring was full.
    std::uint64_t droppedChanges = 0;
    // Applied changes that could not be kept for takeApplied() (its ring was full).
    std::uint64_t unrecordedChanges = 0;
    // Tone starts handed to the device, and the performance counter when the last was handed.
    std::uint64_t onsetsHanded = 0;
    std::uint64_t lastOnsetHandedCounter = 0;
};

// A speaker change as the callback took it: after the device had rendered renderedSamples.
// Replaying these (render to renderedSamples, then apply) through the same synthesis gives
// exactly the samples the device got, however late a change reached the callback.
struct AppliedChange {
    std::uint64_t renderedSamples = 0;
    platform::SpeakerEvent event;
};

class SdlAudioOutput {
  public:
    static constexpr int sampleRateHz = audio::SquareSynth::defaultSampleRateHz;
    static constexpr int bufferSamples = 256;
    // How far past the handed samples the synthesizer has already placed its band-limited
    // edges: a change must arrive before its sample position passes this.
    static constexpr int lookaheadSamples = audio::BandLimitedStep::leadSamples + 1;

    SdlAudioOutput();
    ~SdlAudioOutput();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens the default sound device (48 kHz, 16-bit mono, 256-sample buffers) and starts it.
    // False with the reason when there is none.
    bool open(std::string& reason);
    void close();
    bool isOpen() const { return device_ != 0; }

    // Producer side (one thread): hands a speaker change to the callback. False when dropped.
    bool push(const platform::SpeakerEvent& event);

    // Program thread: the samples handed to the device so far. Every change the callback took
    // before rendering them is in takeApplied() once this has returned.
    std::uint64_t handedSamples() const;
    // Program thread: the changes the callback has taken, in order, each once (only after
    // recordApplied(true)). After close(), also the changes it never took, at the end.
    std::optional<AppliedChange> takeApplied();
    // Keep the applied changes for takeApplied() (for a recording of what the device plays).
    void recordApplied(bool on) { recordApplied_.store(on, std::memory_order_relaxed); }

    // Machine time: the samples handed to the device (plus the synthesizer's look-ahead),
    // advanced smoothly in real time between callbacks up to the end of the next buffer. So
    // the clock never stands behind what has been rendered, and a change announced for "now"
    // sounds at its exact sample. Never decreases. Producer thread only.
    double clockSeconds();

    // The earliest machine time at which a change handed over now still sounds at its exact
    // sample (the next callback starts placing changes there). Program thread only.
    double earliestExactSeconds() const;

    AudioStatistics statistics() const;

  private:
    static void SDLCALL callback(void* self, Uint8* stream, int length);
    void fill(std::int16_t* out, std::size_t count);
    void checkPace(std::uint64_t nowCounter);
    void publishHanded(std::uint64_t samples, std::uint64_t counter);
    void readHanded(std::uint64_t& samples, std::uint64_t& atCounter) const;

    SDL_AudioDeviceID device_ = 0;
    bool subsystemStarted_ = false;
    double counterHz_ = 1;

    // Shared between the threads.
    EventRing<platform::SpeakerEvent, 1024> ring_;
    EventRing<AppliedChange, 1024> applied_;
    std::atomic<bool> recordApplied_{false};
    std::atomic<std::uint64_t> unrecordedChanges_{0};
    std::atomic<std::uint32_t> handedSequence_{0};
    std::atomic<std::uint64_t> handedSamples_{0};
    std::atomic<std::uint64_t> handedAtCounter_{0};
    std::atomic<std::uint64_t> callbacks_{0};
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> lateChanges_{0};
    std::atomic<std::uint64_t> droppedChanges_{0};
    std::atomic<std::uint64_t> onsetsHanded_{0};
    std::atomic<std::uint64_t> lastOnsetHandedCounter_{0};

    // Callback thread only.
    audio::SquareSynth synth_;
    std::uint64_t paceBaseCounter_ = 0;
    std::uint64_t paceBaseSamples_ = 0;

    // Producer thread only.
    double lastClockSeconds_ = 0;
};

} // namespace hostio
