// pelundo3_make_icon PNG: the application icon, drawn from our sample picture: the landscape
// at mode 13's 320x200 shown 4:3 on a dark monitor, 256x256 with a transparent background.
// Run by the build (cmake/install.cmake); not installed.

#include "picture/sample_picture.h"

#include <cstdio>
#include <string>

namespace {

constexpr int iconSize = 256;
constexpr std::uint32_t transparent = 0x00000000;
constexpr std::uint32_t bezel = 0xFF302C2A;     // dark grey, opaque (0xAABBGGRR)
constexpr std::uint32_t bezelEdge = 0xFF4A4644; // a lighter rim

void fill(hostio::RgbaImage& image, int left, int top, int right, int bottom,
          std::uint32_t colour) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            image.pixels[std::size_t(y) * image.width + x] = colour;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pelundo3_make_icon PNG\n", stderr);
        return 2;
    }
    hostio::RgbaImage icon{
        iconSize, iconSize,
        std::vector<std::uint32_t>(std::size_t(iconSize) * iconSize, transparent)};
    // The monitor: a rim, the bezel, and a 4:3 screen of 224x168 inside.
    fill(icon, 4, 24, 252, 232, bezelEdge);
    fill(icon, 8, 28, 248, 228, bezel);
    const int screenLeft = 16, screenTop = 36, screenWidth = 224, screenHeight = 168;
    // Mode 13's screen, each of its pixels a block, as the monitor shows it.
    hostio::RgbaImage screen = picture::drawSamplePicture(320, 200);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            icon.pixels[std::size_t(screenTop + y) * iconSize + screenLeft + x] =
                screen.pixels[std::size_t(y * 200 / screenHeight) * 320 + x * 320 / screenWidth];
    std::string error;
    if (!hostio::writePng(argv[1], icon, error)) {
        std::fprintf(stderr, "pelundo3_make_icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
