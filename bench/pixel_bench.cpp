// Pixel reads and writes per second through the program's services, in a linear 256-colour
// mode (13), a planar 16-colour mode (8) and an interleaved 4-colour mode (1). The tile scanner
// reads and writes every pixel of the screen once, so these bound how fast a picture is played.

#include "platform/console/console.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

namespace {

// Puts the machine in the mode and returns the mode's facts.
platform::ModeInfo enterMode(int mode) {
    platform::resetDisplay(platform::Adapter::Vga);
    platform::setDisplayMode(static_cast<std::int16_t>(mode));
    return *platform::Display(platform::Adapter::Vga).findMode(mode);
}

void readPixels(benchmark::State& state) {
    const platform::ModeInfo info = enterMode(static_cast<int>(state.range(0)));
    int sum = 0;
    for (auto _ : state) {
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x)
                sum += platform::readPixel(static_cast<float>(x), static_cast<float>(y));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * info.width * info.height);
}

void writePixels(benchmark::State& state) {
    const platform::ModeInfo info = enterMode(static_cast<int>(state.range(0)));
    std::int16_t colour = 0;
    for (auto _ : state) {
        ++colour;
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x)
                platform::writePixel(static_cast<float>(x), static_cast<float>(y),
                                     static_cast<std::int16_t>(colour + x));
    }
    state.SetItemsProcessed(state.iterations() * info.width * info.height);
}

// The scanner's pattern: read a pixel, write it back with its parity exchanged.
void exchangeParity(benchmark::State& state) {
    const platform::ModeInfo info = enterMode(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int y = 0; y < info.height; ++y) {
            for (int x = 0; x < info.width; ++x) {
                const float fx = static_cast<float>(x);
                const float fy = static_cast<float>(y);
                const int colour = platform::readPixel(fx, fy);
                platform::writePixel(fx, fy, static_cast<std::int16_t>(colour ^ 1));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * info.width * info.height);
}

BENCHMARK(readPixels)->Arg(13)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(writePixels)->Arg(13)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(exchangeParity)->Arg(13)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
