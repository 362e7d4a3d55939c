#include "host/sdl/screenshot_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace hostio {

std::optional<std::filesystem::path> saveNumberedScreenshot(const std::filesystem::path& directory,
                                                            const RgbaImage& image,
                                                            std::string& error) {
    char staging[64];
    std::snprintf(staging, sizeof staging, ".pelundo3-screenshot-%ld.png",
                  static_cast<long>(getpid()));
    std::filesystem::path stagingPath = directory / staging;
    if (!writePng(stagingPath, image, error))
        return std::nullopt;
    // link() fails on an existing name, so the finished file claims a free number or none.
    for (int number = 1; number < 1000000; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "pelundo3-%04d.png", number);
        std::filesystem::path target = directory / name;
        if (link(stagingPath.c_str(), target.c_str()) == 0) {
            unlink(stagingPath.c_str());
            return target;
        }
        if (errno != EEXIST) {
            error = "cannot save the screenshot " + target.string() + ": " + std::strerror(errno);
            unlink(stagingPath.c_str());
            return std::nullopt;
        }
    }
    unlink(stagingPath.c_str());
    error = "no free screenshot name in " + directory.string();
    return std::nullopt;
}

} // namespace hostio
