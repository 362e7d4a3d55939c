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
    bool decoded = picture::decodePicture(bytes, "picture", picture, error);
    if (decoded != error.empty())
        std::abort();
    if (decoded && (picture.width <= 0 || picture.height <= 0 ||
                    picture.pixels.size() != std::size_t(picture.width) * picture.height))
        std::abort();
    return 0;
}
