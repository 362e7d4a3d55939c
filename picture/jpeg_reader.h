#pragma once
// Decoding a JPEG picture through libjpeg, a decoder hardened for untrusted files.

#include "picture/decode_outcome.h"
#include "util/png_file.h"

#include <string>
#include <vector>

namespace picture {

// A progressive JPEG is decoded whole once per scan, so its work grows with the scans as well
// as the pixels; real encoders write about ten. More than this many is refused.
inline constexpr int maxJpegScans = 100;

// The pixels of a JPEG file as 8-bit RGBA. Damaged with libjpeg's reason when the bytes are not
// a JPEG it can decode or its data ends early (missing data is never filled in); TooLarge when
// the picture has more than maxPixels pixels; TooMuchWork past maxJpegScans scans.
Decoded decodeJpeg(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                   hostio::RgbaImage& picture, std::string& reason);

} // namespace picture
