/*
 * Decodes a PNG held in memory with libpng's simplified API, checking the size from the header
 * before any pixel memory is allocated.
 */
#include "picture/png_reader.h"

#include <png.h>

#include <cstdint>

namespace picture {

Decoded decodePng(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                  hostio::RgbaImage& picture, std::string& reason) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        reason = image.message;
        return Decoded::Damaged;
    }
    // Multiplied in 64 bits, so large dimensions cannot wrap below the limit; an empty picture is
    // refused here too.
    if (std::uint64_t(image.width) * image.height > maxPixels || image.width == 0 ||
        image.height == 0) {
        png_image_free(&image);
        reason = pixelSize(image.width, image.height);
        return Decoded::TooLarge;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.assign(std::size_t(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        reason = image.message;
        png_image_free(&image);
        // Drops the rows decoded before the failure, so the caller never gets a partial picture.
        picture = {};
        return Decoded::Damaged;
    }
    return Decoded::Yes;
}

} // namespace picture
