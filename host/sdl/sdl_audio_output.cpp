#include "host/sdl/sdl_audio_output.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace hostio {

namespace {

// A pace check spans at most this long, so that a slow drift between the device's clock and
// the processor's never adds up to a false underrun.
constexpr double paceWindowSeconds = 5.0;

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
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    subsystemStarted_ = true;
    counterHz_ = static_cast<double>(SDL_GetPerformanceFrequency());
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = bufferSamples;
    wanted.callback = &SdlAudioOutput::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device needs, so the callback always
    // renders 48 kHz 16-bit mono in 256-sample buffers.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystemStarted_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted_ = false;
    }
}

bool SdlAudioOutput::push(const platform::SpeakerEvent& event) {
    if (ring_.push(event))
        return true;
    droppedChanges_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void SdlAudioOutput::readHanded(std::uint64_t& samples, std::uint64_t& atCounter) const {
    for (;;) {
        std::uint32_t before = handedSequence_.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        samples = handedSamples_.load(std::memory_order_relaxed);
        atCounter = handedAtCounter_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (handedSequence_.load(std::memory_order_relaxed) == before)
            return;
    }
}

std::uint64_t SdlAudioOutput::handedSamples() const {
    std::uint64_t samples = 0;
    std::uint64_t atCounter = 0;
    readHanded(samples, atCounter);
    return samples;
}

double SdlAudioOutput::earliestExactSeconds() const {
    return static_cast<double>(handedSamples() + lookaheadSamples) / sampleRateHz;
}

std::optional<AppliedChange> SdlAudioOutput::takeApplied() {
    if (auto change = applied_.pop())
        return change;
    if (device_ != 0)
        return std::nullopt;
    // The device is closed: the changes it never took follow, as its next callback would
    // have taken them.
    if (auto event = ring_.pop())
        return AppliedChange{synth_.renderedSamples(), *event};
    return std::nullopt;
}

double SdlAudioOutput::clockSeconds() {
    std::uint64_t samples = 0;
    std::uint64_t atCounter = 0;
    readHanded(samples, atCounter);
    // Before the first callback nothing has been rendered: the clock waits at the look-ahead.
    double seconds = static_cast<double>(samples + lookaheadSamples) / sampleRateHz;
    if (atCounter != 0) {
        double sinceHanded =
            static_cast<double>(SDL_GetPerformanceCounter() - atCounter) / counterHz_;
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
    s.droppedChanges = droppedChanges_.load(std::memory_order_relaxed);
    s.unrecordedChanges = unrecordedChanges_.load(std::memory_order_relaxed);
    s.onsetsHanded = onsetsHanded_.load(std::memory_order_acquire);
    s.lastOnsetHandedCounter = lastOnsetHandedCounter_.load(std::memory_order_relaxed);
    return s;
}

void SDLCALL SdlAudioOutput::callback(void* self, Uint8* stream, int length) {
    static_cast<SdlAudioOutput*>(self)->fill(reinterpret_cast<std::int16_t*>(stream),
                                             static_cast<std::size_t>(length) / 2);
}

void SdlAudioOutput::checkPace(std::uint64_t nowCounter) {
    std::uint64_t handed = synth_.renderedSamples();
    if (paceBaseCounter_ == 0) {
        paceBaseCounter_ = nowCounter;
        paceBaseSamples_ = handed;
        return;
    }
    double elapsedSeconds = static_cast<double>(nowCounter - paceBaseCounter_) / counterHz_;
    double playedSamples = elapsedSeconds * sampleRateHz;
    double handedSince = static_cast<double>(handed - paceBaseSamples_);
    bool ranDry = playedSamples > handedSince + bufferSamples;
    if (ranDry)
        underruns_.fetch_add(1, std::memory_order_relaxed);
    if (ranDry || elapsedSeconds > paceWindowSeconds) {
        paceBaseCounter_ = nowCounter;
        paceBaseSamples_ = handed;
    }
}

void SdlAudioOutput::publishHanded(std::uint64_t samples, std::uint64_t counter) {
    std::uint32_t sequence = handedSequence_.load(std::memory_order_relaxed);
    handedSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    handedSamples_.store(samples, std::memory_order_relaxed);
    handedAtCounter_.store(counter, std::memory_order_relaxed);
    handedSequence_.store(sequence + 2, std::memory_order_release);
}

void SdlAudioOutput::fill(std::int16_t* out, std::size_t count) {
    checkPace(SDL_GetPerformanceCounter());
    // The synthesizer keeps the changes in order and applies a stop's cancellation itself.
    // Everything before `placed` is already part of rendered samples' band-limited edges.
    std::uint64_t first = synth_.renderedSamples();
    double placed = static_cast<double>(first + lookaheadSamples);
    bool onset = false;
    while (auto event = ring_.pop()) {
        if (event->timeSeconds * sampleRateHz < placed - 0.5)
            lateChanges_.fetch_add(1, std::memory_order_relaxed);
        onset = onset || event->frequencyHz > 0;
        synth_.apply(*event);
        if (recordApplied_.load(std::memory_order_relaxed) &&
            !applied_.push(AppliedChange{first, *event}))
            unrecordedChanges_.fetch_add(1, std::memory_order_relaxed);
    }
    synth_.render(out, count);
    std::uint64_t handedCounter = SDL_GetPerformanceCounter();
    publishHanded(first + count, handedCounter);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    if (onset) {
        lastOnsetHandedCounter_.store(handedCounter, std::memory_order_relaxed);
        onsetsHanded_.fetch_add(1, std::memory_order_release);
    }
}

} // namespace hostio
