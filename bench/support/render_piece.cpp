/*
 * Prepares the input of a whole-program run in a scratch folder, starts the program on it as a
 * child process, and measures the sound it wrote. startRender() does not wait: the caller reaps
 * the child and keeps the RenderSetup alive until then, since its destructor removes the files
 * being read.
 */
#include "render_piece.h"

#include <fcntl.h>
#include <fstream>
#include <sndfile.h>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace bench_support {

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

std::string benchmarkPictureFile() {
    std::string colours;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int a = (x - 100) * (x - 100) + (y - 80) * (y - 80);
            const int b = (x - 230) * (x - 230) + (y - 130) * (y - 130);
            // The nearer centre's squared distance picks the colour, so rings narrow outwards: at
            // (140, 80) a is 1600 and b 10600, giving 1600 / 300 = 5.
            int colour = (a < b ? a : b) / 300 % 16;
            if (y > 170)
                colour = 32 + (x / 4) % 8;
            colours += static_cast<char>(colour);
        }
    // Built from a list of chars because a string literal would end at its first zero byte. The
    // length follows low byte first: 64000 is 0x00, 0xFA.
    std::string image = {'\xFD', '\x00', '\xA0', '\x00', '\x00'};
    image += static_cast<char>(colours.size() & 0xFF);
    image += static_cast<char>(colours.size() >> 8);
    return image + colours;
}

RenderSetup::RenderSetup(const std::string& keys) {
    std::string pattern = (fs::temp_directory_path() / "pelundo3-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern itself.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch directory");
    directory = pattern;
    writeFile(directory / "PELUNDO3.BSV", benchmarkPictureFile());
    writeFile(directory / "keys.txt", keys);
}

RenderSetup::~RenderSetup() {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

pid_t startRender(const RenderSetup& setup, const std::vector<std::string>& outputs) {
    std::vector<std::string> args = {PELUNDO3_BINARY, "--headless",
                                     "--keys",        (setup.directory / "keys.txt").string(),
                                     "--dir",         setup.directory.string()};
    args.insert(args.end(), outputs.begin(), outputs.end());
    // These pointers lead into args, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, 1);
        execv(PELUNDO3_BINARY, argv.data());
        // Reached when execv fails; _exit keeps the child from running the parent's exit handlers
        // or flushing its copied buffers.
        _exit(127);
    }
    return child;
}

double wavSeconds(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    sf_close(file);
    // A frame holds one sample for every channel, so the channel count does not matter.
    return info.samplerate > 0 ? double(info.frames) / info.samplerate : 0;
}

} // namespace bench_support
