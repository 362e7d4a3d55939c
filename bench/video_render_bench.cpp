// A 30-minute mode-13 piece rendered headless to an .mp4 video (H.264 and AAC at the default
// 1600x1200), as a user renders a piece to share it: process start, the dialogue, the scan,
// the synthesis and both encoders. Reports how many times faster than real time the piece is
// rendered, and the resident memory in the first and the last quarter of the render (flat
// when the video keeps nothing of the piece behind it).

#include "support/render_piece.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using bench_support::RenderSetup;

// Eight presses of + from the first tile on make the 1600 tiles a 30-minute piece.
const std::string thirtyMinutes =
    "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}R{Enter}S{Enter}"
    "{Enter}{Enter}{at 0}++++++++{untimed}{Enter}{Enter}{Enter}";

long residentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct RenderResult {
    bool ok = false;
    double seconds = 0;
    std::vector<long> residentKib; // sampled every 20 ms
};

RenderResult render(const RenderSetup& setup, const std::vector<std::string>& outputs) {
    RenderResult result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = bench_support::startRender(setup, outputs);
    if (child < 0)
        return result;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        long kib = residentKib(child);
        if (kib > 0)
            result.residentKib.push_back(kib);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

long quarterMaximum(const std::vector<long>& samples, int quarter) {
    if (samples.empty())
        return 0;
    const std::size_t begin = samples.size() * quarter / 4;
    const std::size_t end = std::max(begin + 1, samples.size() * (quarter + 1) / 4);
    return *std::max_element(samples.begin() + static_cast<std::ptrdiff_t>(begin),
                             samples.begin() +
                                 static_cast<std::ptrdiff_t>(std::min(end, samples.size())));
}

void BM_VideoRenderMode13(benchmark::State& state) {
    const RenderSetup setup(thirtyMinutes);
    // The piece's length, from its WAV (rendered once, outside the timing).
    if (!render(setup, {"--wav", (setup.directory / "music.wav").string()}).ok) {
        state.SkipWithError("the headless render failed");
        return;
    }
    const double musicSeconds = bench_support::wavSeconds(setup.directory / "music.wav");
    double renderSeconds = 0;
    long firstQuarter = 0, lastQuarter = 0;
    for (auto _ : state) {
        RenderResult result = render(setup, {"--video", (setup.directory / "piece.mp4").string()});
        if (!result.ok) {
            state.SkipWithError("the video render failed");
            return;
        }
        renderSeconds += result.seconds;
        firstQuarter = std::max(firstQuarter, quarterMaximum(result.residentKib, 0));
        lastQuarter = std::max(lastQuarter, quarterMaximum(result.residentKib, 3));
        std::error_code ignored;
        fs::remove(setup.directory / "piece.mp4", ignored);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["music_s"] = musicSeconds;
    state.counters["times_real_time"] =
        renderSeconds > 0 ? musicSeconds * iterations / renderSeconds : 0;
    state.counters["rss_first_quarter_mib"] = static_cast<double>(firstQuarter) / 1024;
    state.counters["rss_last_quarter_mib"] = static_cast<double>(lastQuarter) / 1024;
}

BENCHMARK(BM_VideoRenderMode13)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
