#pragma once
// Pictures that the built-in decoders do not read (RLE-compressed BMP, TIFF, WebP, TGA, ICO,
// PNM, SVG, and whatever else the system's gdk-pixbuf loaders read), through gdk-pixbuf.

#include "picture/decode_outcome.h"
#include "util/png_file.h"

#include <cstddef>
#include <string>
#include <vector>

namespace picture {

// Decodes the bytes of a picture file as 8-bit RGBA (an animation's first frame, turned as its
// orientation tag says), within bounds: the loaders' work is not proportional to the file
// (an SVG filter can run for minutes or take gigabytes), so they run in a child process with
// those limits. A picture of more than maxPixels pixels is refused before its pixels are
// decoded. The reason is one line when the outcome is not Yes.
Decoded decodeWithPixbuf(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                         const DecodeBounds& bounds, hostio::RgbaImage& picture,
                         std::string& reason);

// The kinds of picture this build reads, for help texts: "PNG, JPEG, GIF, BMP, ...".
const char* picturesRead();

} // namespace picture
