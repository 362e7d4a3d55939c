/*
 * Reads a whole file into memory when it is opened, inflates it there if it begins with the gzip
 * signature, and then hands the bytes out piece by piece. gzopen does the file reading and
 * decoding, with deflateStart finding where the compressed data begins; gzread only copies from
 * the buffer and moves the position on. A read or inflate failure after the file is open is kept
 * in the handle, and gzread reports it.
 */
#include "zlib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <stb_image.h>

struct PlainGzFile {
    std::vector<unsigned char> bytes;
    std::size_t at = 0;
    bool failed = false;
};

namespace {

// The raw deflate stream of a gzip member starts after its header; 0 when the header is bad.
std::size_t deflateStart(const std::vector<unsigned char>& b) {
    // The fixed header takes 10 bytes and the trailer 8, hence at least 18; method 8 is deflate.
    if (b.size() < 18 || b[2] != 8)
        return 0;
    const unsigned flags = b[3];
    std::size_t at = 10;
    if (flags & 4) { // extra field
        if (at + 2 > b.size())
            return 0;
        at += 2 + (b[at] | b[at + 1] << 8);
    }
    for (unsigned nameFlag : {8u, 16u}) // file name, comment: zero-terminated
        if (flags & nameFlag) {
            while (at < b.size() && b[at] != 0)
                ++at;
            // Steps over the terminating zero. Without one, at ends up past the data and the last
            // check gives 0.
            ++at;
        }
    if (flags & 2) // header checksum
        at += 2;
    return at < b.size() ? at : 0;
}

} // namespace

gzFile gzopen(const char* path, const char*) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    auto* file = new PlainGzFile;
    unsigned char chunk[16384];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        file->bytes.insert(file->bytes.end(), chunk, chunk + got);
    file->failed = std::ferror(f) != 0;
    std::fclose(f);
    if (!file->failed && file->bytes.size() >= 2 && file->bytes[0] == 0x1F &&
        file->bytes[1] == 0x8B) {
        std::size_t start = deflateStart(file->bytes);
        int length = 0;
        char* inflated = start == 0 ? nullptr
                                    : stbi_zlib_decode_noheader_malloc(
                                          reinterpret_cast<const char*>(file->bytes.data() + start),
                                          static_cast<int>(file->bytes.size() - start), &length);
        if (inflated) {
            file->bytes.assign(inflated, inflated + length);
            std::free(inflated);
        } else {
            file->failed = true;
        }
    }
    return file;
}

int gzread(gzFile file, void* buffer, unsigned length) {
    if (file->failed)
        return -1;
    // At the end of the bytes this is 0, which tells the caller there is no more.
    std::size_t count = std::min<std::size_t>(length, file->bytes.size() - file->at);
    std::memcpy(buffer, file->bytes.data() + file->at, count);
    file->at += count;
    return static_cast<int>(count);
}

int gzclose(gzFile file) {
    delete file;
    return 0;
}
