// Speed of the band-limited synthesis: samples rendered per second of CPU time, and how many
// times faster than real time that is at 48 kHz.

#include "audio/square_synth.h"
#include "platform/speaker/speaker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using audio::SquareSynth;
using platform::SpeakerEvent;

constexpr std::size_t blockSamples = 65536; // as the WAV recorder renders

enum class Pitches { Typical, High };

// Announces a tile scan's tones, one per tile, at the program's pitches: 2^(m/12 + 5) x
// 3.2445731 Hz for a pitch measure m (typical: 0-48, 104 Hz to 1.7 kHz; high: 48-96, up to
// 26 kHz), 1 to 21 ticks long, every tenth one above hearing when asked, and a rest after
// every 80 tiles. Returns the end time.
double announceTileTones(SquareSynth& synth, int tones, Pitches pitches, int aboveHearingEvery) {
    std::uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    double timeSeconds = 0;
    for (int i = 0; i < tones; ++i) {
        int measure = static_cast<int>(next() % 49) + (pitches == Pitches::High ? 48 : 0);
        double exact = std::exp2(measure / 12.0 + 5) * 3.2445731;
        int frequencyHz = exact < 32767 ? static_cast<int>(std::lround(exact)) : 32767;
        if ((aboveHearingEvery > 0 && i % aboveHearingEvery == 3) || i % 80 == 79)
            frequencyHz = 32767;
        float durationTicks = 1.0f + static_cast<float>(next() % 160) / 8.0f;
        double lengthSeconds = platform::toneLengthSeconds(durationTicks);
        synth.apply(SpeakerEvent{timeSeconds, platform::soundingFrequencyHz(frequencyHz)});
        synth.apply(SpeakerEvent{timeSeconds + lengthSeconds, 0});
        timeSeconds += lengthSeconds;
    }
    return timeSeconds;
}

void reportSpeed(benchmark::State& state, std::uint64_t samples) {
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(samples) / SquareSynth::defaultSampleRateHz,
                           benchmark::Counter::kIsRate);
}

void renderAll(SquareSynth& synth, std::uint64_t totalSamples, std::vector<std::int16_t>& out) {
    while (synth.renderedSamples() < totalSamples) {
        std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size(), totalSamples - synth.renderedSamples()));
        synth.render(out.data(), count);
        benchmark::DoNotOptimize(out.data());
    }
}

// wide:1 is the integration a whole group to a vector (where the processor can), wide:0 the
// narrower form.
void BM_TileTones(benchmark::State& state, Pitches pitches, int aboveHearingEvery) {
    const bool wide = state.range(0) != 0;
    std::vector<std::int16_t> out(blockSamples);
    std::uint64_t samples = 0;
    for (auto _ : state) {
        SquareSynth synth;
        synth.setWideVectors(wide);
        double endSeconds = announceTileTones(synth, 2000, pitches, aboveHearingEvery);
        auto total = static_cast<std::uint64_t>(endSeconds * SquareSynth::defaultSampleRateHz);
        renderAll(synth, total, out);
        samples += total;
    }
    reportSpeed(state, samples);
}
BENCHMARK_CAPTURE(BM_TileTones, typical, Pitches::Typical, 0)
    ->ArgName("wide")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TileTones, typicalWithInaudible, Pitches::Typical, 10)
    ->ArgName("wide")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TileTones, high, Pitches::High, 0)
    ->ArgName("wide")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

void BM_Silence(benchmark::State& state) {
    std::vector<std::int16_t> out(blockSamples);
    SquareSynth synth;
    std::uint64_t samples = 0;
    for (auto _ : state) {
        synth.render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        samples += out.size();
    }
    reportSpeed(state, samples);
}
BENCHMARK(BM_Silence);

} // namespace
