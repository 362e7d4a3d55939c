#include "host/common/wav_recorder.h"

#include "audio/band_limited_step.h"
#include "audio/square_synth.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace hostio {

namespace {

using audio::BandLimitedStep;

// Samples kept unwritten behind the clock, so that a change announced for the current time
// still gets its whole band-limited edge.
constexpr std::uint64_t lagSamples = BandLimitedStep::leadSamples;
// Samples written after the end, so that the last edge completes.
constexpr std::uint64_t tailSamples = BandLimitedStep::taps - BandLimitedStep::leadSamples;
constexpr std::size_t blockSamples = 16384;

// Creates a new file beside target with the mode an ordinary new file gets; -1 on failure.
int createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target;
        temporary += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// libsndfile writes RF64 files, downgraded to RIFF or not, with the extensible format chunk,
// which some WAV readers refuse. A downgraded file gets the plain PCM format chunk instead;
// the 24 bytes this frees become a JUNK chunk, so no other byte moves. False on a read or
// write failure.
bool usePlainFormatChunk(int fd) {
    unsigned char header[12];
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return false;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return true; // RF64: its readers know the extensible chunk
    static const unsigned char pcmSubformat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    off_t at = sizeof header;
    for (int chunks = 0; chunks < 8; ++chunks) {
        unsigned char chunk[8 + 40];
        if (::pread(fd, chunk, 8, at) != 8)
            return false;
        std::uint32_t size = littleEndian32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size != 40)
                return true;
            if (::pread(fd, chunk + 8, 40, at + 8) != 40)
                return false;
            const unsigned char* format = chunk + 8;
            if (format[0] != 0xFE || format[1] != 0xFF ||
                std::memcmp(format + 24, pcmSubformat, sizeof pcmSubformat) != 0)
                return true;
            unsigned char plain[48] = {'f', 'm', 't', ' ', 16, 0, 0, 0};
            std::memcpy(plain + 8, format, 16); // channels, rate, byte rate, block, bits
            plain[8] = 1;                       // PCM
            plain[9] = 0;
            std::memcpy(plain + 24, "JUNK\x10\0\0\0", 8); // 16 zero bytes follow
            return ::pwrite(fd, plain, sizeof plain, at) == static_cast<ssize_t>(sizeof plain);
        }
        at += 8 + static_cast<off_t>(size) + (size & 1);
    }
    return true;
}

} // namespace

struct WavRecorder::State {
    std::filesystem::path path;
    std::filesystem::path temporary;
    int fd = -1;
    SNDFILE* file = nullptr;
    audio::SquareSynth synth;
    std::vector<std::int16_t> block = std::vector<std::int16_t>(blockSamples);
    std::string writeError; // the first failure to write, reported by finish()

    // Renders and writes samples until the synthesis has rendered totalSamples.
    void renderTo(std::uint64_t totalSamples);
    bool close();
    void discard();
};

void WavRecorder::State::renderTo(std::uint64_t totalSamples) {
    while (synth.renderedSamples() < totalSamples) {
        auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(blockSamples, totalSamples - synth.renderedSamples()));
        synth.render(block.data(), count);
        if (!writeError.empty())
            continue; // the recording has failed; keep the synthesis in step only
        sf_count_t written = sf_write_short(file, block.data(), static_cast<sf_count_t>(count));
        if (written != static_cast<sf_count_t>(count))
            writeError = sf_strerror(file);
    }
}

// Closes the file; false when the last of it could not be written.
bool WavRecorder::State::close() {
    bool closed = true;
    if (file && sf_close(file) != 0)
        closed = false;
    file = nullptr;
    if (fd >= 0 && ::close(fd) != 0)
        closed = false;
    fd = -1;
    return closed;
}

void WavRecorder::State::discard() {
    close();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
}

bool WavRecorder::open(const std::filesystem::path& path, std::string& error) {
    auto state = std::make_unique<State>();
    state->path = path;
    state->fd = createTemporaryBeside(path, state->temporary);
    if (state->fd < 0) {
        error = "cannot write the WAV file " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    SF_INFO info{};
    info.samplerate = state->synth.sampleRateHz();
    info.channels = 1;
    // RF64 so that hours of music can pass 4 GB; written as a plain WAV while it fits.
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    state->file = sf_open_fd(state->fd, SFM_WRITE, &info, SF_FALSE);
    if (!state->file) {
        error = "cannot write the WAV file " + path.string() + ": " + sf_strerror(nullptr);
        state->discard();
        return false;
    }
    sf_command(state->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    if (state_)
        state_->discard();
    state_ = std::move(state);
    return true;
}

WavRecorder::WavRecorder() = default;

WavRecorder::~WavRecorder() {
    if (state_)
        state_->discard();
}

void WavRecorder::apply(const platform::SpeakerEvent& event) {
    if (state_)
        state_->synth.apply(event);
}

void WavRecorder::advanceTo(double timeSeconds) {
    if (!state_ || !(timeSeconds > 0))
        return;
    double now = std::floor(timeSeconds * state_->synth.sampleRateHz());
    if (now > static_cast<double>(lagSamples))
        state_->renderTo(static_cast<std::uint64_t>(now) - lagSamples);
}

bool WavRecorder::finish(double endSeconds, std::string& error) {
    if (!state_) {
        error = "the WAV file was never opened";
        return false;
    }
    std::unique_ptr<State> state = std::move(state_);
    State& s = *state;
    double end = std::ceil(std::max(endSeconds, 0.0) * s.synth.sampleRateHz());
    s.renderTo(static_cast<std::uint64_t>(end) + tailSamples);

    // sf_close writes the final header.
    int closeResult = sf_close(s.file);
    s.file = nullptr;
    if (s.writeError.empty() && closeResult != 0)
        s.writeError = sf_error_number(closeResult);
    if (s.writeError.empty() && !usePlainFormatChunk(s.fd))
        s.writeError = std::strerror(errno);
    if (s.writeError.empty() && !s.close())
        s.writeError = std::strerror(errno);
    std::error_code renameError;
    if (s.writeError.empty())
        std::filesystem::rename(s.temporary, s.path, renameError);
    if (!s.writeError.empty() || renameError) {
        error = "cannot write the WAV file " + s.path.string() + ": " +
                (s.writeError.empty() ? renameError.message() : s.writeError);
        s.discard();
        return false;
    }
    return true;
}

} // namespace hostio
