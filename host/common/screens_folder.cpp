#include "host/common/screens_folder.h"

#include "platform/display/display.h"
#include "util/host_failure.h"
#include "util/output_file.h"
#include "util/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <unistd.h>

namespace hostio {

ScreensFolder::ScreensFolder(std::optional<std::filesystem::path> directory)
    : directory_(std::move(directory)) {
    if (!directory_)
        return;
    std::error_code ec;
    std::filesystem::create_directories(*directory_, ec);
    if (ec)
        throw HostFailure{"cannot create the screens directory " + directory_->string() + ": " +
                          ec.message()};
    // Checked now, not at the first screenshot: a folder the user may not write into.
    if (::access(directory_->c_str(), W_OK | X_OK) != 0)
        throw HostFailure{"cannot write into the screens directory " + directory_->string() + ": " +
                          std::strerror(errno)};
}

void ScreensFolder::save(const char* kind, const platform::Display& screen) {
    if (!directory_)
        return;
    RgbaImage image;
    screen.render(image.pixels, image.width, image.height);
    char name[48];
    std::snprintf(name, sizeof name, "%04d-%s.png", ++saved_, kind);
    std::string error;
    if (!writePng(*directory_ / name, image, error)) {
        // Like any output that fails (a full disk): abandoned with one warning, the run goes on.
        std::cerr << "pelundo3: " << error << "; the screens are abandoned, the run goes on "
                  << "without them\n";
        directory_.reset();
        noteAbandonedOutput();
    }
}

} // namespace hostio
