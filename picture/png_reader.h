#pragma once
// Decoding a PNG picture through libpng, a decoder hardened for untrusted files.

#include "picture/decode_outcome.h"
#include "util/png_file.h"

#include <string>
#include <vector>

namespace picture {

// The pixels of a PNG file as 8-bit RGBA. Damaged with libpng's reason when the bytes are not a
// PNG it can decode; TooLarge when the picture has more than maxPixels pixels.
Decoded decodePng(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                  hostio::RgbaImage& picture, std::string& reason);

} // namespace picture
