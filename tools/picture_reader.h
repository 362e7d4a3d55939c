#pragma once
// Reading a PNG, JPEG, GIF or BMP picture as 8-bit RGBA (a GIF's first frame).

#include "host/common/png_file.h"

#include <filesystem>
#include <string>

namespace tools {

// False with a one-line reason when the file cannot be read or is not such a picture. "-" is
// standard input.
bool readPicture(const std::filesystem::path& path, hostio::RgbaImage& picture, std::string& error);

} // namespace tools
