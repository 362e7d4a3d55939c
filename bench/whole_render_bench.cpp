// The whole program rendering a full mode-13 picture's music to a WAV file headless, as a user
// runs a batch render: process start, the dialogue, the scan, the synthesis and the files.
// Reports how many times faster than real time the music is rendered.

#include <benchmark/benchmark.h>
#include <sndfile.h>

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

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;

// A picture with smooth areas and edges, as drawings and photographs have: rings around two
// centres and a band of stripes.
std::vector<std::uint8_t> benchmarkPicture() {
    std::vector<std::uint8_t> colours(screenWidth * screenHeight);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const int a = (x - 100) * (x - 100) + (y - 80) * (y - 80);
            const int b = (x - 230) * (x - 230) + (y - 130) * (y - 130);
            int colour = (a < b ? a : b) / 300 % 16;
            if (y > 170)
                colour = 32 + (x / 4) % 8;
            colours[y * screenWidth + x] = static_cast<std::uint8_t>(colour);
        }
    return colours;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A scratch directory with the source image and the key script of a full playback.
struct RenderSetup {
    fs::path directory;

    RenderSetup() {
        std::string pattern = (fs::temp_directory_path() / "pelundo3-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch directory");
        directory = pattern;
        const std::vector<std::uint8_t> colours = benchmarkPicture();
        std::string image = {'\xFD', '\x00', '\xA0', '\x00', '\x00'};
        image += static_cast<char>(colours.size() & 0xFF);
        image += static_cast<char>(colours.size() >> 8);
        image.append(colours.begin(), colours.end());
        writeFile(directory / "PELUNDO3.BSV", image);
        writeFile(directory / "keys.txt", "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}"
                                          "R{Enter}R{Enter}S{Enter}{Enter}{Enter}{Enter}{Enter}"
                                          "{Enter}");
    }
    ~RenderSetup() {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
};

// Runs the binary with standard output discarded; true when it exits with status 0.
bool runRender(const RenderSetup& setup) {
    const std::string keys = (setup.directory / "keys.txt").string();
    const std::string wav = (setup.directory / "music.wav").string();
    const std::string dir = setup.directory.string();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 1);
        execl(PELUNDO3_BINARY, PELUNDO3_BINARY, "--headless", "--keys", keys.c_str(), "--wav",
              wav.c_str(), "--dir", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double wavSeconds(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    sf_close(file);
    return info.samplerate > 0 ? double(info.frames) / info.samplerate : 0;
}

void BM_WholeRenderMode13(benchmark::State& state) {
    const RenderSetup setup;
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
        musicSeconds += wavSeconds(setup.directory / "music.wav");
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
