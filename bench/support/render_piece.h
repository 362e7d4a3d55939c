#pragma once
// The piece the whole-program benchmarks render: a mode-13 picture file with smooth areas and
// edges, as drawings and photographs have, in a scratch folder with the key script that plays
// it. The folder goes with the object.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench_support {

// The picture file's bytes: rings around two centres and a band of stripes.
std::string benchmarkPictureFile();

struct RenderSetup {
    std::filesystem::path directory;

    // Writes PELUNDO3.BSV and keys.txt (holding `keys`) into a new scratch folder.
    explicit RenderSetup(const std::string& keys);
    ~RenderSetup();
    RenderSetup(const RenderSetup&) = delete;
    RenderSetup& operator=(const RenderSetup&) = delete;
};

// Starts pelundo3 headless on the setup's picture and key script with `outputs` added to its
// command line, its standard output discarded; the child's process id, or -1.
pid_t startRender(const RenderSetup& setup, const std::vector<std::string>& outputs);

// The length of a WAV file's sound in seconds; 0 when it cannot be read.
double wavSeconds(const std::filesystem::path& path);

} // namespace bench_support
