// The whole program rendering a full mode-13 picture's music to a WAV file headless, as a user
// runs a batch render: process start, the dialogue, the scan, the synthesis and the files.
// Reports how many times faster than real time the music is rendered.

#include "support/render_piece.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using bench_support::RenderSetup;

// The key script of a full playback, every key wait answered.
const std::string fullPlayback = "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}"
                                 "R{Enter}R{Enter}S{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}";

// Runs the binary with standard output discarded; true when it exits with status 0.
bool runRender(const RenderSetup& setup) {
    const pid_t child =
        bench_support::startRender(setup, {"--wav", (setup.directory / "music.wav").string()});
    if (child < 0)
        return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_WholeRenderMode13(benchmark::State& state) {
    const RenderSetup setup(fullPlayback);
    double musicSeconds = 0;
    double renderSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!runRender(setup)) {
            state.SkipWithError("the headless render failed");
            return;
        }
        renderSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        musicSeconds += bench_support::wavSeconds(setup.directory / "music.wav");
        // Each render writes a new file: replacing the old one by rename would time the file
        // system's freeing of 75 MB, not the render.
        std::error_code ignored;
        fs::remove(setup.directory / "music.wav", ignored);
    }
    state.counters["music_s"] = musicSeconds / double(state.iterations());
    state.counters["times_real_time"] = renderSeconds > 0 ? musicSeconds / renderSeconds : 0;
}

BENCHMARK(BM_WholeRenderMode13)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
