#pragma once
// PNG files of RGBA pixels (memory order R, G, B, A), written whole or not at all.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hostio {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // row by row, 0xAABBGGRR
};

// Writes the image as the whole of path (whole_file.h: streamed into a device or pipe, a link
// followed, a regular file replaced only once it is complete; "-" is standard output). On
// failure returns false with a one-line reason in error, and leaves no file behind.
bool writePng(const std::filesystem::path& path, const RgbaImage& image, std::string& error);

// The PNG file of the image, in memory. False when it cannot be encoded.
bool pngBytes(const RgbaImage& image, std::string& bytes);

// Reads any PNG as 8-bit RGBA. False with a reason on failure.
bool readPng(const std::filesystem::path& path, RgbaImage& image, std::string& error);

} // namespace hostio
