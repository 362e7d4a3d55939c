// Any bytes as a picture given to pelundo3-import: decoded or refused with a reason, never a
// crash, a read outside the bytes or a picture whose pixels do not match its size.

#include "picture/picture_reader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    hostio::RgbaImage picture;
    std::string error;
    // The system's loaders run in their child process, as in the tools, with bounds below the
    // fuzzer's own timeout: a picture whose decoding takes too long or too much memory is a
    // refusal, the bounds' job, not a finding.
    picture::DecodeBounds bounds;
    bounds.cpuSeconds = 2;
    bounds.wallSeconds = 8;
    bounds.memoryBytes = std::size_t{1} << 30;
    bool decoded = picture::decodePicture(bytes, "picture", picture, error, bounds);
    if (decoded != error.empty())
        std::abort();
    if (decoded && (picture.width <= 0 || picture.height <= 0 ||
                    picture.pixels.size() != std::size_t(picture.width) * picture.height))
        std::abort();
    return 0;
}
