/*
 * Writes 16-bit PCM WAV files through either a file descriptor or a set of callbacks. Opening
 * writes a header for zero samples, sf_write_short puts the samples behind it and counts their
 * bytes in dataBytes, and sf_close writes the header again with the final sizes. Both kinds of
 * output go through writeAll, which takes an absolute position, so the header can be rewritten at
 * 0 after the samples.
 */
#include "sndfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

struct SNDFILE {
    int fd = -1;
    SF_VIRTUAL_IO* io = nullptr; // instead of fd, when given
    void* user = nullptr;
    int channels = 1;
    int sampleRateHz = 0;
    std::uint64_t dataBytes = 0;
    const char* error = "";
};

namespace {

// 12 bytes of RIFF and WAVE, 32 of JUNK, 48 of format chunk, 12 of fact and 8 of data chunk
// header: 112, where the first sample goes.
constexpr std::size_t headerBytes = 112;
// A failed open returns no handle to hold its message, so it is kept here for
// sf_strerror(nullptr).
const char* lastOpenError = "";

void put16(unsigned char* at, unsigned value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}
void put32(unsigned char* at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

bool writeAll(const SNDFILE& f, const void* bytes, std::size_t count, off_t at) {
    if (f.io) {
        // The samples follow one another: a seek only where the sink is elsewhere (the header),
        // so that a sink which gathers appends into large writes keeps gathering them.
        const auto n = static_cast<sf_count_t>(count);
        if (f.io->tell(f.user) != at && f.io->seek(at, SEEK_SET, f.user) != at)
            return false;
        return f.io->write(bytes, n, f.user) == n;
    }
    // pwrite leaves the descriptor's own position alone and may write less than asked, so the loop
    // goes on from where it stopped.
    const int fd = f.fd;
    const auto* p = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        ssize_t done = ::pwrite(fd, p, count, at);
        if (done <= 0)
            return false;
        p += done;
        at += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool writeHeader(const SNDFILE& f) {
    unsigned char h[headerBytes] = {};
    const std::uint32_t data = static_cast<std::uint32_t>(f.dataBytes);
    const unsigned block = 2u * static_cast<unsigned>(f.channels);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 104 for an empty file, 1104 with 1000 bytes
    // of samples.
    put32(h + 4, static_cast<std::uint32_t>(headerBytes - 8 + data));
    std::memcpy(h + 8, "WAVEJUNK", 8);
    put32(h + 16, 24);
    std::memcpy(h + 44, "fmt ", 4);
    put32(h + 48, 40);
    unsigned char* format = h + 52;
    put16(format, 0xFFFE);
    put16(format + 2, static_cast<unsigned>(f.channels));
    put32(format + 4, static_cast<std::uint32_t>(f.sampleRateHz));
    put32(format + 8, static_cast<std::uint32_t>(f.sampleRateHz) * block);
    put16(format + 12, block);
    put16(format + 14, 16);
    put16(format + 16, 22);
    put16(format + 18, 16);
    put32(format + 20, f.channels == 1 ? 0x4 : 0x3); // front centre; front left and right
    static const unsigned char pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(format + 24, pcm, sizeof pcm);
    std::memcpy(h + 92, "fact", 4);
    put32(h + 96, 4);
    // The number of frames, not samples: 4000 bytes of stereo at 4 bytes a frame give 1000.
    put32(h + 100, data / block);
    std::memcpy(h + 104, "data", 4);
    put32(h + 108, data);
    return writeAll(f, h, sizeof h, 0);
}

} // namespace

namespace {

SNDFILE* openWav(int fd, SF_VIRTUAL_IO* io, void* user, int mode, SF_INFO* info) {
    // At least one channel is required because writeHeader divides by the bytes per frame.
    if (mode != SFM_WRITE || (info->format & 0xFFFF) != SF_FORMAT_PCM_16 ||
        (info->format & 0xFFFF0000) != SF_FORMAT_RF64 || info->channels < 1) {
        lastOpenError = "the WebAssembly build writes WAV files only";
        return nullptr;
    }
    // The fields are set in the order they are declared; dataBytes stays 0, so this first header
    // describes an empty recording.
    auto* file = new SNDFILE{fd, io, user, info->channels, info->samplerate};
    if (!writeHeader(*file)) {
        lastOpenError = std::strerror(errno);
        delete file;
        return nullptr;
    }
    return file;
}

} // namespace

SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* info, int) {
    return openWav(fd, nullptr, nullptr, mode, info);
}

SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user) {
    return openWav(-1, io, user, mode, info);
}

int sf_command(SNDFILE*, int, void*, int) {
    return 0;
}

// count is in single samples over all channels, not frames. Returns how many were written; fewer
// than count means that file->error says why.
sf_count_t sf_write_short(SNDFILE* file, const short* samples, sf_count_t count) {
    // A little-endian machine (WebAssembly is one) holds the samples as the file does: they are
    // written as they are, in large pieces, where another would write them byte by byte.
    constexpr bool asTheyAre = std::endian::native == std::endian::little;
    constexpr std::size_t pieceSamples = asTheyAre ? 65536 : 4096;
    unsigned char bytes[asTheyAre ? 1 : 2 * pieceSamples];
    sf_count_t done = 0;
    while (done < count) {
        auto chunk = static_cast<std::size_t>(
            std::min<sf_count_t>(count - done, static_cast<sf_count_t>(pieceSamples)));
        // Checked before the piece is written. With at most 0xFFFFFF00 bytes of samples, the RIFF
        // size, 104 more, still fits in 32 bits.
        if (file->dataBytes + 2 * chunk > 0xFFFFFF00u) {
            file->error = "the recording is too long for a WAV file";
            return done;
        }
        const void* piece = samples + done;
        if (!asTheyAre) {
            for (std::size_t i = 0; i < chunk; ++i)
                put16(bytes + 2 * i, static_cast<std::uint16_t>(samples[done + sf_count_t(i)]));
            piece = bytes;
        }
        if (!writeAll(*file, piece, 2 * chunk, off_t(headerBytes + file->dataBytes))) {
            file->error = std::strerror(errno);
            return done;
        }
        // Counted only once the whole piece is written: after a failure the next call starts at
        // the same position, and the header never covers a partial piece.
        file->dataBytes += 2 * chunk;
        done += static_cast<sf_count_t>(chunk);
    }
    return done;
}

int sf_close(SNDFILE* file) {
    // The handle is freed even when this write fails, so it must not be used again, not even for
    // sf_strerror.
    int result = writeHeader(*file) ? 0 : 1;
    delete file;
    return result;
}

const char* sf_strerror(SNDFILE* file) {
    return file ? file->error : lastOpenError;
}

const char* sf_error_number(int) {
    return "cannot write the header";
}
