// The memory a whole headless run takes with a 10 MB key script: the dialogue and playback of a
// blank picture, then about ten million more keys of every kind (characters, named keys, timed
// keys) that the run never reaches. Reports the process's peak resident size, which must stay
// within 50 MB.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string wholeRun = "13{Enter}{Enter}{Enter}0{Enter}A{Enter}S{Enter}L{Enter}R{Enter}"
                             "R{Enter}S{Enter}{Enter}{Enter}{at 1}----{untimed}{Enter}{Enter}"
                             "{Enter}";

fs::path prepareFolder(std::size_t& scriptBytes) {
    fs::path folder =
        fs::temp_directory_path() / ("pelundo3-keys-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream picture(folder / "PELUNDO3.BSV", std::ios::binary);
    picture.write("\xFD\x00\xA0\x00\x00\x00\x00", 7);
    std::ofstream script(folder / "keys", std::ios::binary);
    script << wholeRun;
    const std::string filler = "abc 123{Left}{F5}\xC3\xB2{wait 0.25}xyz{untimed}\n";
    std::size_t written = wholeRun.size();
    while (written < 10'000'000) {
        script << filler;
        written += filler.size();
    }
    scriptBytes = written;
    return folder;
}

void WholeRunWithATenMegabyteKeyScript(benchmark::State& state) {
    std::size_t scriptBytes = 0;
    const fs::path folder = prepareFolder(scriptBytes);
    long peakKilobytes = 0;
    for (auto _ : state) {
        pid_t child = ::fork();
        if (child == 0) {
            if (!std::freopen("/dev/null", "w", stdout))
                ::_exit(127);
            ::execl(PELUNDO3_BINARY, PELUNDO3_BINARY, "--keys", (folder / "keys").c_str(), "--dir",
                    folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the run failed");
        peakKilobytes = std::max(peakKilobytes, usage.ru_maxrss);
    }
    fs::remove_all(folder);
    state.counters["script_MB"] = static_cast<double>(scriptBytes) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(peakKilobytes) * 1024 / 1e6;
    state.counters["within_50_MB"] = peakKilobytes * 1024 <= 50'000'000 ? 1 : 0;
}
BENCHMARK(WholeRunWithATenMegabyteKeyScript)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
