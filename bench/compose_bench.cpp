// Composing a whole mode 13 picture from a 1,600-note melody (one note a tile), with and
// without a photo to follow: the tool's work after reading its files, which the page also
// does in the browser. Well under a second is the goal.

#include "compose/composition.h"
#include "tests/support/midi_builder.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

std::vector<std::uint8_t> longMelody() {
    std::vector<testing_support::BeatNote> notes;
    for (int i = 0; i < 1600; ++i)
        notes.push_back({60 + static_cast<int>(12 * std::sin(i * 0.37)), i % 3 ? 0.5 : 1.0});
    return testing_support::melodyFile(notes);
}

hostio::RgbaImage photo() {
    hostio::RgbaImage image{640, 480, {}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto r = static_cast<std::uint32_t>(128 + 127 * std::sin(x * 0.02));
            const auto g = static_cast<std::uint32_t>(y * 255 / image.height);
            const auto b = static_cast<std::uint32_t>((x ^ y) & 0xFF);
            image.pixels.push_back(0xFF000000u | b << 16 | g << 8 | r);
        }
    return image;
}

void composeMelody(benchmark::State& state) {
    compose::ComposeRequest request;
    request.midi = longMelody();
    if (state.range(0))
        request.photo = photo();
    compose::Composition composition;
    std::string error;
    for (auto _ : state) {
        if (!compose::composePicture(request, composition, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(composition.picture.data.data());
    }
    state.counters["notes"] = composition.figures.firstPassNotes;
}

} // namespace

BENCHMARK(composeMelody)->ArgName("photo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
