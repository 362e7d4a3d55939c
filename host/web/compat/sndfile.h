#pragma once
// The part of libsndfile's interface that the WAV recorder uses, for the WebAssembly build
// (which has no libsndfile): 16-bit PCM mono or more written to a file descriptor, laid out as
// libsndfile lays out an RF64 file downgraded to RIFF (a 24-byte JUNK chunk, the extensible
// format chunk, a fact chunk, the data), so the recorder's own fix-ups apply unchanged and the
// files come out byte for byte the same. Recordings stop at 4 GB of samples.

#include <cstdint>

using sf_count_t = std::int64_t;

struct SF_INFO {
    sf_count_t frames = 0;
    int samplerate = 0;
    int channels = 0;
    int format = 0;
    int sections = 0;
    int seekable = 0;
};

struct SNDFILE;

constexpr int SFM_WRITE = 0x20;
constexpr int SF_FALSE = 0;
constexpr int SF_TRUE = 1;
constexpr int SF_FORMAT_RF64 = 0x220000;
constexpr int SF_FORMAT_PCM_16 = 0x0002;
constexpr int SF_FORMAT_FLAC = 0x170000;
constexpr int SF_FORMAT_OGG = 0x200000;
constexpr int SF_FORMAT_VORBIS = 0x0060;
constexpr int SFC_RF64_AUTO_DOWNGRADE = 0x1210;

// A file given as callbacks, as libsndfile takes it.
using sf_vio_get_filelen = sf_count_t (*)(void* user);
using sf_vio_seek = sf_count_t (*)(sf_count_t offset, int whence, void* user);
using sf_vio_read = sf_count_t (*)(void* bytes, sf_count_t count, void* user);
using sf_vio_write = sf_count_t (*)(const void* bytes, sf_count_t count, void* user);
using sf_vio_tell = sf_count_t (*)(void* user);
struct SF_VIRTUAL_IO {
    sf_vio_get_filelen get_filelen;
    sf_vio_seek seek;
    sf_vio_read read;
    sf_vio_write write;
    sf_vio_tell tell;
};

// Writes the header at once; nullptr when the format is not 16-bit PCM WAV (FLAC and Ogg need
// the real library) or the write fails.
SNDFILE* sf_open_fd(int fd, int mode, SF_INFO* info, int closeDescriptor);
// The same, written through the callbacks.
SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user);
int sf_command(SNDFILE* file, int command, void* data, int dataSize);
sf_count_t sf_write_short(SNDFILE* file, const short* samples, sf_count_t count);
// Writes the final sizes into the header and frees the handle; non-zero when that failed.
int sf_close(SNDFILE* file);
const char* sf_strerror(SNDFILE* file);
const char* sf_error_number(int error);
