#pragma once
// Reading a PNG, JPEG, GIF or BMP picture as 8-bit RGBA (a GIF's first frame).

#include "host/common/png_file.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// False with a one-line reason when the file cannot be read or is not such a picture. "-" is
// standard input.
bool readPicture(const std::filesystem::path& path, hostio::RgbaImage& picture, std::string& error);

// The same for the bytes of a picture file; name is how the reasons call it.
bool decodePicture(const std::vector<unsigned char>& bytes, const std::string& name,
                   hostio::RgbaImage& picture, std::string& error);

} // namespace tools
