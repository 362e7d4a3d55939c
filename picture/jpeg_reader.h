#pragma once
// Decoding a JPEG picture through libjpeg, a decoder hardened for untrusted files.

#include "util/png_file.h"

#include <string>
#include <vector>

namespace picture {

// The pixels of a JPEG file as 8-bit RGBA; false with libjpeg's reason when the bytes are not
// a JPEG it can decode, or when the picture has more than maxPixels pixels.
bool decodeJpeg(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                hostio::RgbaImage& picture, std::string& reason);

} // namespace picture
