#pragma once
// The speaker on the sound device: an SDL audio callback renders the band-limited square wave
// from speaker changes handed over through a lock-free ring. The callback never locks, never
// allocates and never waits. Every change carries its machine time; the callback renders the
// timeline a constant delay behind the machine clock, so that a change handed over "now"
// always finds its sample not yet rendered. The volume and a pause act on the device's samples
// only, never on the timeline that recordings replay.

#include "audio/band_limited_step.h"
#include "audio/square_synth.h"
#include "host/sdl/audio_thread_priority.h"
#include "host/sdl/device_pace.h"
#include "host/sdl/event_ring.h"
#include "platform/base/host_types.h"

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace hostio {

// What the callback has seen so far (read from any thread).
struct AudioStatistics {
    std::uint64_t callbacks = 0;
    std::uint64_t handedSamples = 0;
    // Callbacks that came later than the audio handed before them lasted (the device ran dry).
    std::uint64_t underruns = 0;
    // Changes that reached the callback after their time had been rendered: each shifted the
    // timeline (it and everything after it sound later by the overrun), none was collapsed.
    std::uint64_t lateChanges = 0;
    // Samples of the timeline shifted by late changes, in all.
    std::uint64_t shiftedSamples = 0;
    // Changes dropped because the ring was full.
    std::uint64_t droppedChanges = 0;
    // Applied changes that could not be kept for takeApplied() (its ring was full).
    std::uint64_t unrecordedChanges = 0;
    // Tone starts rendered, and the performance counter at which the device reaches the last
    // one's sample (its buffer's hand-over plus its place in the buffer): where it is heard.
    std::uint64_t onsetsHeard = 0;
    std::uint64_t lastOnsetHeardCounter = 0;
    // The least lead seen: by how many samples the change that came closest to its deadline
    // came before its sample would have been placed (negative: it came late). What the delay
    // had to spare; none before the first change.
    std::optional<double> leastLeadSamples;
    // How the device's thread is scheduled (known after the first callback).
    bool schedulingKnown = false;
    ThreadScheduling scheduling;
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
    // The device's buffer: 2 ms. The mean call-to-sound latency is (bufferSamples +
    // delaySamples) / 48000 s, so the buffer is small; it is a whole number of milliseconds
    // because drivers that pace themselves by millisecond sleeps (SDL's dummy and disk
    // drivers) then keep the device's real rate (128 samples would have them sleep 2 ms for
    // every 2.67 ms of sound, running the clock a third fast).
    static constexpr int bufferSamples = 96;
    // How far the machine clock runs ahead of the timeline's rendered samples. It covers
    //  - the synthesizer's look-ahead: a change is exact only placedAheadSamples + 1 = 30
    //    samples past what has been rendered, and
    //  - 138 samples (2.9 ms) for the program to be held between reading the clock and its
    //    change reaching the callback. With every core busy the change that came closest to
    //    its deadline still had 146 samples to spare in the latency benchmark and 23 in a
    //    30-minute window soak (AudioStatistics::leastLeadSamples, docs/window.md): the
    //    longest hold seen was about 2.4 ms.
    // A change for "now" is heard (96 + 168) / 48000 s = 5.5 ms after the call, and a
    // callback may still come 4.5 ms late within the 10 ms that the worst case allows.
    static constexpr int delaySamples = 168;
    static_assert(delaySamples > audio::SquareSynth::placedAheadSamples + 1);
    static_assert((bufferSamples * 1000) % sampleRateHz == 0);
    static_assert(bufferSamples + delaySamples <= sampleRateHz * 6 / 1000);
    // Volume steps: 0 (silent) to 10 (the synthesizer's own level).
    static constexpr int volumeSteps = 10;

    SdlAudioOutput();
    ~SdlAudioOutput();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens the default sound device (48 kHz, 16-bit mono, bufferSamples buffers) and starts
    // it, its thread in real time where the system allows (audio_thread_priority.h). False
    // with the reason when there is none.
    bool open(std::string& reason);
    void close();
    bool isOpen() const { return device_ != 0; }

    // Producer side (one thread): hands a speaker change to the callback. False when dropped.
    bool push(const platform::SpeakerEvent& event);

    // Program thread: the timeline's samples rendered so far (the synthesizer's count, which a
    // recording replays; pauses not included). Every change the callback took before rendering
    // them is in takeApplied() once this has returned.
    std::uint64_t handedSamples() const;
    // Seconds by which late changes have shifted the timeline: machine time t sounds at the
    // timeline's sample (t + shiftSeconds()) x 48000.
    double shiftSeconds() const;

    // Pause: the device fades out within one buffer and then plays silence; the timeline, and
    // with it the machine clock, stands until it goes on from the same sample.
    void setPaused(bool paused) { paused_.store(paused, std::memory_order_relaxed); }
    bool paused() const { return paused_.load(std::memory_order_relaxed); }
    // The level of what the device plays, 0 to volumeSteps; reaches the samples within one
    // buffer, as a ramp (no click). Recordings never see it.
    void setVolume(int step);
    // Program thread: the changes the callback has taken, in order, each once (only after
    // recordApplied(true)). After close(), also the changes it never took, at the end.
    std::optional<AppliedChange> takeApplied();
    // Keep the applied changes for takeApplied() (for a recording of what the device plays).
    void recordApplied(bool on) { recordApplied_.store(on, std::memory_order_relaxed); }

    // Machine time: the timeline's rendered samples plus delaySamples, advanced smoothly in real
    // time between callbacks up to the end of the next buffer (and standing while paused). So a
    // change announced for "now" sounds at its exact sample even when the program is held for
    // a few milliseconds before handing it over. Never decreases. Producer thread only.
    double clockSeconds();

    // The earliest machine time at which a change handed over now still sounds at its exact
    // sample (the next callback starts placing changes there). Program thread only.
    double earliestExactSeconds() const;

    AudioStatistics statistics() const;

  private:
    static void SDLCALL callback(void* self, Uint8* stream, int length);
    void fill(std::int16_t* out, std::size_t count);
    void takeChanges();
    void applyGain(std::int16_t* out, std::size_t count, float target);
    void publishHanded(std::uint64_t samples, std::uint64_t shift, std::uint64_t counter);
    void readHanded(std::uint64_t& samples, std::uint64_t& shift, std::uint64_t& atCounter) const;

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
    std::atomic<std::uint64_t> handedShift_{0};
    std::atomic<std::uint64_t> handedAtCounter_{0};
    std::atomic<bool> paused_{false};
    std::atomic<float> gain_{1.0f};
    std::atomic<std::uint64_t> callbacks_{0};
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> lateChanges_{0};
    std::atomic<std::uint64_t> shiftedSamples_{0};
    std::atomic<std::uint64_t> droppedChanges_{0};
    std::atomic<std::uint64_t> onsetsHeard_{0};
    std::atomic<std::uint64_t> lastOnsetHeardCounter_{0};
    std::atomic<double> leastLeadSamples_{std::numeric_limits<double>::infinity()};
    std::atomic<bool> schedulingKnown_{false};
    ThreadScheduling scheduling_; // written once by the callback before schedulingKnown_

    // Callback thread only.
    audio::SquareSynth synth_;
    DevicePace pace_{sampleRateHz, bufferSamples};
    std::uint64_t shiftSamples_ = 0;
    float shownGain_ = 1.0f;  // the gain the last buffer ended at
    bool silenced_ = false;   // paused and faded out: the timeline stands
    double onsetSample_ = -1; // the timeline's sample of the last tone start not yet rendered

    // Producer thread only.
    double lastClockSeconds_ = 0;
};

} // namespace hostio
