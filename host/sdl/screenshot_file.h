#pragma once
// Screenshots saved under numbered names that never replace an existing file.

#include "util/png_file.h"

#include <filesystem>
#include <optional>
#include <string>

namespace hostio {

// Saves the image as directory/pelundo3-NNNN.png with the lowest number whose name is free
// (0001 upwards; the name is claimed atomically, so another writer's file is never replaced).
// Returns the path written, or nothing with a one-line reason in error.
std::optional<std::filesystem::path> saveNumberedScreenshot(const std::filesystem::path& directory,
                                                            const RgbaImage& image,
                                                            std::string& error);

} // namespace hostio
