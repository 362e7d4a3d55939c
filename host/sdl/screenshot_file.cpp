/*
 * Encodes the image in memory, writes it to a temporary file, then hard-links that file to the
 * first free number and removes the temporary name. A numbered name therefore appears only once
 * the content is complete. Hard links cannot cross file systems, which is why the temporary file
 * is requested for the target directory itself.
 */
#include "host/sdl/screenshot_file.h"

#include "util/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace hostio {

std::optional<std::filesystem::path> saveNumberedScreenshot(const std::filesystem::path& directory,
                                                            const RgbaImage& image,
                                                            std::string& error) {
    std::string bytes;
    if (!pngBytes(image, bytes)) {
        error = "cannot encode the screenshot: empty or inconsistent image";
        return std::nullopt;
    }
    // Written whole into a new exclusive file first (whole_file.h), so that no planted name
    // is followed, then given its number.
    std::filesystem::path staging;
    int fd = createTemporaryFile(directory, "pelundo3-screenshot.png", 0666, staging);
    if (fd < 0) {
        error = "cannot save the screenshot in " + directory.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    int written = writeAll(fd, bytes.data(), bytes.size());
    // Synced before it gets its number; written keeps the first error, as later calls may change
    // errno.
    if (written == 0 && ::fsync(fd) != 0)
        written = errno;
    // Closes even after a failed write, so the descriptor is not leaked.
    if (::close(fd) != 0 && written == 0)
        written = errno;
    if (written != 0) {
        error =
            "cannot save the screenshot in " + directory.string() + ": " + std::strerror(written);
        unlink(staging.c_str());
        return std::nullopt;
    }
    // link() fails on an existing name, so the finished file claims a free number or none.
    for (int number = 1; number < 1000000; ++number) {
        char name[32];
        // Four digits is a minimum width: 7 gives 0007, 12345 stays whole.
        std::snprintf(name, sizeof name, "pelundo3-%04d.png", number);
        std::filesystem::path target = directory / name;
        if (link(staging.c_str(), target.c_str()) == 0) {
            unlink(staging.c_str());
            return target;
        }
        // Only a taken name moves on to the next number; other errors would just repeat.
        if (errno != EEXIST) {
            error = "cannot save the screenshot " + target.string() + ": " + std::strerror(errno);
            unlink(staging.c_str());
            return std::nullopt;
        }
    }
    unlink(staging.c_str());
    error = "no free screenshot name in " + directory.string();
    return std::nullopt;
}

} // namespace hostio
