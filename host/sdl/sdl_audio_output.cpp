#include "host/sdl/sdl_audio_output.h"

#include "host/sdl/sdl_library.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace hostio {

namespace {

// Standard error goes to /dev/null for the life of the object.
class QuietStandardError {
  public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

} // namespace

SdlAudioOutput::SdlAudioOutput() : synth_(sampleRateHz) {}

SdlAudioOutput::~SdlAudioOutput() {
    close();
}

bool SdlAudioOutput::open(std::string& reason) {
    if (device_ != 0)
        return true;
    // The sound libraries below SDL write their own lines when there is no device (ALSA eight
    // of them); the caller tells the user in one line instead.
    QuietStandardError quiet;
    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = sdl().SDL_GetError();
        return false;
    }
    subsystemStarted_ = true;
    // SDL then asks the desktop's real-time service for its sound thread (where there is none
    // it leaves the thread an ordinary one); the first callback asks the kernel itself.
    sdl().SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
    counterHz_ = static_cast<double>(sdl().SDL_GetPerformanceFrequency());
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = bufferSamples;
    wanted.callback = &SdlAudioOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device needs, so the callback always
    // renders 48 kHz 16-bit mono in buffers of bufferSamples.
    device_ = sdl().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        reason = sdl().SDL_GetError();
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
        return false;
    }
    sdl().SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::close() {
    if (device_ != 0) {
        sdl().SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystemStarted_) {
        sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
    }
}

bool SdlAudioOutput::push(const platform::SpeakerEvent& event) {
    if (ring_.push(event))
        return true;
    droppedChanges_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void SdlAudioOutput::readHanded(std::uint64_t& samples, std::uint64_t& shift,
                                std::uint64_t& atCounter) const {
    for (;;) {
        std::uint32_t before = handedSequence_.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        samples = handedSamples_.load(std::memory_order_relaxed);
        shift = handedShift_.load(std::memory_order_relaxed);
        atCounter = handedAtCounter_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (handedSequence_.load(std::memory_order_relaxed) == before)
            return;
    }
}

std::uint64_t SdlAudioOutput::handedSamples() const {
    std::uint64_t samples = 0, shift = 0, atCounter = 0;
    readHanded(samples, shift, atCounter);
    return samples;
}

double SdlAudioOutput::shiftSeconds() const {
    std::uint64_t samples = 0, shift = 0, atCounter = 0;
    readHanded(samples, shift, atCounter);
    return static_cast<double>(shift) / sampleRateHz;
}

double SdlAudioOutput::earliestExactSeconds() const {
    std::uint64_t samples = 0, shift = 0, atCounter = 0;
    readHanded(samples, shift, atCounter);
    // Only the synthesizer's own look-ahead: a change for this moment still sounds exactly.
    return static_cast<double>(samples - shift + audio::SquareSynth::placedAheadSamples + 1) /
           sampleRateHz;
}

void SdlAudioOutput::setVolume(int step) {
    gain_.store(static_cast<float>(std::clamp(step, 0, volumeSteps)) / volumeSteps,
                std::memory_order_relaxed);
}

std::optional<AppliedChange> SdlAudioOutput::takeApplied() {
    if (auto change = applied_.pop())
        return change;
    if (device_ != 0)
        return std::nullopt;
    // The device is closed: the changes it never took follow, as its next callback would
    // have taken them (on the timeline as shifted so far).
    if (auto event = ring_.pop()) {
        event->timeSeconds += static_cast<double>(shiftSamples_) / sampleRateHz;
        return AppliedChange{synth_.renderedSamples(), *event};
    }
    return std::nullopt;
}

double SdlAudioOutput::clockSeconds() {
    std::uint64_t samples = 0, shift = 0, atCounter = 0;
    readHanded(samples, shift, atCounter);
    // Before the first callback, and while paused, the clock stands at the delay.
    double seconds = static_cast<double>(samples - shift + delaySamples) / sampleRateHz;
    if (atCounter != 0) {
        double sinceHanded =
            static_cast<double>(sdl().SDL_GetPerformanceCounter() - atCounter) / counterHz_;
        seconds += std::clamp(sinceHanded, 0.0, double(bufferSamples) / sampleRateHz);
    }
    lastClockSeconds_ = std::max(lastClockSeconds_, seconds);
    return lastClockSeconds_;
}

AudioStatistics SdlAudioOutput::statistics() const {
    AudioStatistics s;
    s.callbacks = callbacks_.load(std::memory_order_relaxed);
    s.handedSamples = handedSamples_.load(std::memory_order_relaxed);
    s.underruns = underruns_.load(std::memory_order_relaxed);
    s.lateChanges = lateChanges_.load(std::memory_order_relaxed);
    s.shiftedSamples = shiftedSamples_.load(std::memory_order_relaxed);
    s.droppedChanges = droppedChanges_.load(std::memory_order_relaxed);
    s.unrecordedChanges = unrecordedChanges_.load(std::memory_order_relaxed);
    s.onsetsHeard = onsetsHeard_.load(std::memory_order_acquire);
    s.lastOnsetHeardCounter = lastOnsetHeardCounter_.load(std::memory_order_relaxed);
    if (double lead = leastLeadSamples_.load(std::memory_order_relaxed); std::isfinite(lead))
        s.leastLeadSamples = lead;
    s.schedulingKnown = schedulingKnown_.load(std::memory_order_acquire);
    if (s.schedulingKnown)
        s.scheduling = scheduling_;
    return s;
}

void SDLCALL SdlAudioOutput::callback(void* self, Uint8* stream, int length) {
    static_cast<SdlAudioOutput*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                             static_cast<std::size_t>(length) / 2);
}

void SdlAudioOutput::publishHanded(std::uint64_t samples, std::uint64_t shift,
                                   std::uint64_t counter) {
    std::uint32_t sequence = handedSequence_.load(std::memory_order_relaxed);
    handedSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    handedSamples_.store(samples, std::memory_order_relaxed);
    handedShift_.store(shift, std::memory_order_relaxed);
    handedAtCounter_.store(counter, std::memory_order_relaxed);
    handedSequence_.store(sequence + 2, std::memory_order_release);
}

// Takes the waiting changes onto the timeline. A change whose sample has already been placed
// came late (the program or this thread was held longer than the delay allows): rather than
// sounding it, and every change queued close behind it, at the first free sample (which would
// collapse them into one), the timeline is shifted by the overrun, so that it and everything
// after it keep their distances.
void SdlAudioOutput::takeChanges() {
    std::uint64_t first = synth_.renderedSamples();
    while (auto event = ring_.pop()) {
        double position = event->timeSeconds * sampleRateHz + static_cast<double>(shiftSamples_);
        double placed = synth_.placedUntilSamples();
        double lead = position - placed;
        if (lead < leastLeadSamples_.load(std::memory_order_relaxed))
            leastLeadSamples_.store(lead, std::memory_order_relaxed);
        if (position < placed) {
            auto overrun = static_cast<std::uint64_t>(std::ceil(placed - position));
            shiftSamples_ += overrun;
            shiftedSamples_.fetch_add(overrun, std::memory_order_relaxed);
            lateChanges_.fetch_add(1, std::memory_order_relaxed);
        }
        event->timeSeconds += static_cast<double>(shiftSamples_) / sampleRateHz;
        if (event->frequencyHz > 0 && !event->cancelLater)
            onsetSample_ = std::max(position, placed);
        synth_.apply(*event);
        if (recordApplied_.load(std::memory_order_relaxed) &&
            !applied_.push(AppliedChange{first, *event}))
            unrecordedChanges_.fetch_add(1, std::memory_order_relaxed);
    }
}

// Scales the buffer from the gain the last one ended at to target, linearly.
void SdlAudioOutput::applyGain(std::int16_t* out, std::size_t count, float target) {
    if (shownGain_ == 1.0f && target == 1.0f)
        return;
    float step = (target - shownGain_) / static_cast<float>(count);
    for (std::size_t i = 0; i < count; ++i) {
        float gain = shownGain_ + step * static_cast<float>(i + 1);
        out[i] = static_cast<std::int16_t>(std::lround(static_cast<float>(out[i]) * gain));
    }
    shownGain_ = target;
}

void SdlAudioOutput::fill(std::int16_t* out, std::size_t count) {
    if (!schedulingKnown_.load(std::memory_order_relaxed)) {
        scheduling_ = raiseAudioThreadPriority();
        schedulingKnown_.store(true, std::memory_order_release);
    }
    if (pace_.callback(static_cast<double>(sdl().SDL_GetPerformanceCounter()) / counterHz_, count))
        underruns_.fetch_add(1, std::memory_order_relaxed);
    bool paused = paused_.load(std::memory_order_relaxed);
    if (paused && silenced_) {
        // The timeline stands: silence, and the changes wait in the ring.
        std::fill(out, out + count, std::int16_t{0});
        publishHanded(synth_.renderedSamples(), shiftSamples_, 0);
        callbacks_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    takeChanges();
    synth_.render(out, count);
    applyGain(out, count, paused ? 0.0f : gain_.load(std::memory_order_relaxed));
    silenced_ = paused;
    std::uint64_t handedCounter = sdl().SDL_GetPerformanceCounter();
    // The last buffer before a pause ends the clock's advance: it stands from here.
    publishHanded(synth_.renderedSamples(), shiftSamples_, paused ? 0 : handedCounter);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    // A tone start rendered in this buffer is heard as the device reaches its sample.
    double end = static_cast<double>(synth_.renderedSamples());
    if (onsetSample_ >= 0 && onsetSample_ < end) {
        double intoBuffer = onsetSample_ - (end - static_cast<double>(count));
        lastOnsetHeardCounter_.store(
            handedCounter +
                static_cast<std::uint64_t>(std::max(0.0, intoBuffer) / sampleRateHz * counterHz_),
            std::memory_order_relaxed);
        onsetsHeard_.fetch_add(1, std::memory_order_release);
        onsetSample_ = -1;
    }
}

} // namespace hostio
