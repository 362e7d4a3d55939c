#pragma once
// Reading a picture as 8-bit RGBA (an animation's first frame): PNG, GIF and BMP through the
// built-in decoder, JPEG through libjpeg, everything else (RLE-compressed BMP, TIFF, WebP, TGA,
// ICO, PNM, SVG, ...) through the system's gdk-pixbuf loaders.

#include "picture/decode_outcome.h"
#include "util/png_file.h"

#include <filesystem>
#include <string>
#include <vector>

namespace picture {

// The largest picture file read, in bytes: a larger one (or an endless source) is refused.
inline constexpr std::size_t maxPictureBytes = std::size_t{256} << 20;
// The most pixels a picture may have (8192 x 8192): far more than any screen it is fitted to,
// and few enough that decoding it cannot exhaust memory.
inline constexpr std::size_t maxPicturePixels = std::size_t{1} << 26;

// False with a one-line reason when the file cannot be read, is a directory, is larger than
// maxPictureBytes, is not a picture that can be read, is damaged or truncated (missing data is
// never filled in), has more than maxPicturePixels pixels or needs more work to decode than
// the bounds allow. "-" is standard input.
bool readPicture(const std::filesystem::path& path, hostio::RgbaImage& picture, std::string& error,
                 const DecodeBounds& bounds = {});

// The same for the bytes of a picture file; name is how the reasons call it.
bool decodePicture(const std::vector<unsigned char>& bytes, const std::string& name,
                   hostio::RgbaImage& picture, std::string& error, const DecodeBounds& bounds = {});

// The kinds of picture this build reads, for help texts: "PNG, JPEG, GIF, BMP, ...".
const char* picturesReadByThisBuild();

} // namespace picture
