// The sound device path of the desktop front end:
//  - CallToSoundLatency: from a speaker change for "now" (what a tone request hands over) to
//    the moment the device reaches its first sample (the hand-over of the buffer that holds it
//    plus its place in that buffer): where it is heard. Target: at most 10 ms worst and 6 ms
//    mean; model_ms is (buffer + delay) / 48 kHz, what a device that keeps its rate gives.
//  - PlaybackUnderruns: a long tile-by-tile playback through the real tone queue while every
//    other core is kept busy; counts device underruns and tone changes that arrived late (each
//    shifted the timeline).
//    Target: none of either. least_lead_samples is what the delay had to spare for the change
//    that came closest to its deadline.
//
// Run: build/bench/sdl_latency_bench (default playback 5 s). For the long check:
//   PELUNDO3_LATENCY_BENCH_SECONDS=600 build/bench/sdl_latency_bench
// It uses the default sound device; SDL_AUDIODRIVER=dummy or disk work where there is none.

#include "platform/base/attached_host.h"
#include "platform/base/null_host.h"
#include "platform/machine/machine.h"
#include "platform/speaker/speaker.h"

#ifdef PELUNDO3_HAVE_SDL
#include "host/sdl/sdl_audio_output.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef PELUNDO3_HAVE_SDL

namespace {

double playbackSeconds() {
    const char* text = std::getenv("PELUNDO3_LATENCY_BENCH_SECONDS");
    double seconds = text ? std::atof(text) : 0;
    return seconds > 0 ? seconds : 5.0;
}

// How the device's thread ran: real time or not, as the system granted.
std::string threadLabel(const hostio::AudioStatistics& stats) {
    return "sound thread at " +
           (stats.schedulingKnown ? stats.scheduling.describe() : std::string("unknown"));
}

void CallToSoundLatency(benchmark::State& state) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    if (!audio.open(reason)) {
        state.SkipWithError(("no sound device: " + reason).c_str());
        return;
    }
    double counterHz = static_cast<double>(SDL_GetPerformanceFrequency());
    double worstSeconds = 0;
    double totalSeconds = 0;
    std::uint64_t measured = 0;
    std::uint32_t phase = 12345;
    for (auto _ : state) {
        std::uint64_t before = audio.statistics().onsetsHeard;
        std::uint64_t calledAt = SDL_GetPerformanceCounter();
        audio.push({audio.clockSeconds(), 440.0, false});
        // The callback notes when the device reaches the sample; how soon this thread sees the
        // note does not enter the figure, so it polls without spinning.
        hostio::AudioStatistics stats;
        do {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            stats = audio.statistics();
        } while (stats.onsetsHeard == before);
        double latency = static_cast<double>(stats.lastOnsetHeardCounter - calledAt) / counterHz;
        state.SetIterationTime(latency);
        worstSeconds = std::max(worstSeconds, latency);
        totalSeconds += latency;
        ++measured;
        audio.push({audio.clockSeconds(), 0.0, true});
        // The next request comes at another point of the device's buffer cycle.
        phase = phase * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + (phase >> 16) % 9000));
    }
    hostio::AudioStatistics stats = audio.statistics();
    state.counters["worst_ms"] = worstSeconds * 1000;
    state.counters["mean_ms"] = measured ? totalSeconds / measured * 1000 : 0;
    state.counters["model_ms"] =
        (hostio::SdlAudioOutput::bufferSamples + hostio::SdlAudioOutput::delaySamples) / 48.0;
    state.counters["late_changes"] = static_cast<double>(stats.lateChanges);
    state.counters["underruns"] = static_cast<double>(stats.underruns);
    state.SetLabel(threadLabel(stats));
}
BENCHMARK(CallToSoundLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The tone queue on the device's clock, waiting as the desktop front end waits.
class DeviceHost : public platform::NullHost {
  public:
    explicit DeviceHost(hostio::SdlAudioOutput& audio) : audio_(audio) {}
    double clockSeconds() override { return audio_.clockSeconds(); }
    void idle(platform::IdleReason, double untilSeconds) override {
        if (untilSeconds - audio_.clockSeconds() > 0.0015)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            std::this_thread::yield();
    }
    void speakerEvent(const platform::SpeakerEvent& event) override { audio_.push(event); }

  private:
    hostio::SdlAudioOutput& audio_;
};

void PlaybackUnderruns(benchmark::State& state) {
    hostio::SdlAudioOutput audio;
    std::string reason;
    if (!audio.open(reason)) {
        state.SkipWithError(("no sound device: " + reason).c_str());
        return;
    }
    std::atomic<bool> busy{true};
    std::vector<std::thread> loads;
    unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i + 1 < cores; ++i)
        loads.emplace_back([&busy] {
            double x = 1.0;
            while (busy.load(std::memory_order_relaxed))
                benchmark::DoNotOptimize(x = std::sqrt(x + 1.0));
        });

    DeviceHost host(audio);
    platform::attachHost(host);
    platform::resetMachine({});
    double seconds = playbackSeconds();
    std::uint64_t tones = 0;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        double endSeconds = audio.clockSeconds() + seconds;
        while (audio.clockSeconds() < endSeconds) {
            seed = seed * 1103515245u + 12345u;
            // Tile tones of 5 to 110 ms at 100 to 2000 Hz, as a playback makes them.
            auto frequency = static_cast<std::int16_t>(100 + (seed >> 8) % 1900);
            float durationTicks = 0.1f + static_cast<float>((seed >> 20) % 19) / 10.0f;
            platform::playTone(frequency, durationTicks);
            ++tones;
        }
    }
    platform::playTone(0, 0);
    platform::detachHost();
    busy = false;
    for (std::thread& load : loads)
        load.join();

    hostio::AudioStatistics stats = audio.statistics();
    state.counters["seconds"] = seconds;
    state.counters["tones"] = static_cast<double>(tones);
    state.counters["underruns"] = static_cast<double>(stats.underruns);
    state.counters["late_changes"] = static_cast<double>(stats.lateChanges);
    state.counters["shifted_ms"] = static_cast<double>(stats.shiftedSamples) / 48.0;
    state.counters["dropped_changes"] = static_cast<double>(stats.droppedChanges);
    if (stats.leastLeadSamples)
        state.counters["least_lead_samples"] = *stats.leastLeadSamples;
    state.SetLabel(threadLabel(stats));
}
BENCHMARK(PlaybackUnderruns)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

#endif // PELUNDO3_HAVE_SDL
