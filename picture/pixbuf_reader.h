#pragma once
// Pictures that the built-in decoders do not read (RLE-compressed BMP, TIFF, WebP, TGA, ICO,
// PNM, SVG, and whatever else the system's gdk-pixbuf loaders read), through gdk-pixbuf.

#include "util/png_file.h"

#include <cstddef>
#include <string>
#include <vector>

namespace picture {

// Decodes the bytes of a picture file as 8-bit RGBA (an animation's first frame, turned as its
// orientation tag says). False with a one-line reason when no loader reads it, it is damaged,
// or it has more than maxPixels pixels (refused before its pixels are decoded).
bool decodeWithPixbuf(const std::vector<unsigned char>& bytes, std::size_t maxPixels,
                      hostio::RgbaImage& picture, std::string& reason);

} // namespace picture
