// The WebAssembly build has no libpng: PNG pictures are decoded by the built-in decoder, as its
// other pictures are (the page hands most pictures over as pixels decoded by the browser).
#include "picture/png_reader.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace picture {

Decoded decodePng(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                  hostio::RgbaImage& picture, std::string& reason) {
    int width = 0, height = 0, channels = 0;
    if (bytes.empty() ||
        !stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels)) {
        reason = stbi_failure_reason() ? stbi_failure_reason() : "bad size";
        return Decoded::Damaged;
    }
    if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > maxPixels) {
        reason = pixelSize(std::uint64_t(std::max(width, 0)), std::uint64_t(std::max(height, 0)));
        return Decoded::TooLarge;
    }
    unsigned char* pixels =
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) {
        reason = stbi_failure_reason() ? stbi_failure_reason() : "unknown reason";
        return Decoded::Damaged;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width) * height);
    std::memcpy(picture.pixels.data(), pixels, picture.pixels.size() * 4);
    stbi_image_free(pixels);
    return Decoded::Yes;
}

} // namespace picture
