#include "host/common/screens_folder.h"

#include "host/common/command_line.h"
#include "host/common/png_file.h"
#include "platform/display/display.h"

#include <cstdio>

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
}

void ScreensFolder::save(const char* kind, const platform::Display& screen) {
    if (!directory_)
        return;
    RgbaImage image;
    screen.render(image.pixels, image.width, image.height);
    char name[48];
    std::snprintf(name, sizeof name, "%04d-%s.png", ++saved_, kind);
    std::string error;
    if (!writePng(*directory_ / name, image, error))
        throw HostFailure{error};
}

} // namespace hostio
