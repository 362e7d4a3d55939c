// The picture formats pelundo3-import reads beyond PNG, JPEG, GIF and plain BMP: the same
// picture in another format must make exactly the same picture file as its PNG.

#include "support/process.h"
#include "util/png_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;
using testing_support::readFileBytes;
using testing_support::runProcess;
using testing_support::ScratchDirectory;

namespace {

using Bytes = std::vector<unsigned char>;

// A 320x200 picture of three colours in bands of differing widths: rows of runs, as an RLE
// encoder meets them.
constexpr int width = 320;
constexpr int height = 200;
constexpr std::uint32_t colours[3] = {0xFF2040E0, 0xFF20C040, 0xFFE0A020}; // 0xAABBGGRR

int colourIndexAt(int x, int y) {
    return (x / (17 + y % 23) + y / 40) % 3;
}

void putLittle(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The picture as an 8-bit BMP compressed with RLE8 (runs of one colour index, rows bottom-up,
// each ended by 0 0, the bitmap by 0 1).
Bytes rle8Bmp() {
    Bytes data;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width;) {
            int run = 1;
            while (x + run < width && run < 255 && colourIndexAt(x + run, y) == colourIndexAt(x, y))
                ++run;
            data.push_back(static_cast<unsigned char>(run));
            data.push_back(static_cast<unsigned char>(colourIndexAt(x, y)));
            x += run;
        }
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    const std::uint32_t paletteBytes = 3 * 4;
    const std::uint32_t offset = 14 + 40 + paletteBytes;
    Bytes bmp = {'B', 'M'};
    putLittle(bmp, offset + std::uint32_t(data.size()), 4);
    putLittle(bmp, 0, 4);
    putLittle(bmp, offset, 4);
    putLittle(bmp, 40, 4); // BITMAPINFOHEADER
    putLittle(bmp, width, 4);
    putLittle(bmp, height, 4);
    putLittle(bmp, 1, 2); // planes
    putLittle(bmp, 8, 2); // bits per pixel
    putLittle(bmp, 1, 4); // BI_RLE8
    putLittle(bmp, std::uint32_t(data.size()), 4);
    putLittle(bmp, 2835, 4);
    putLittle(bmp, 2835, 4);
    putLittle(bmp, 3, 4); // colours used
    putLittle(bmp, 0, 4);
    for (std::uint32_t rgba : colours) { // B, G, R, 0
        bmp.push_back(static_cast<unsigned char>(rgba >> 16));
        bmp.push_back(static_cast<unsigned char>(rgba >> 8));
        bmp.push_back(static_cast<unsigned char>(rgba));
        bmp.push_back(0);
    }
    bmp.insert(bmp.end(), data.begin(), data.end());
    return bmp;
}

hostio::RgbaImage picture() {
    hostio::RgbaImage image{width, height, std::vector<std::uint32_t>(width * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[std::size_t(y) * width + x] = colours[colourIndexAt(x, y)];
    return image;
}

Bytes imported(const fs::path& picture, const fs::path& output) {
    auto run = runProcess(std::string(PELUNDO3_TOOLS_DIR) + "/pelundo3-import",
                          {picture.string(), "--mode", "13", "-o", output.string()});
    EXPECT_EQ(run.exitStatus, 0) << picture << ": " << run.standardError;
    EXPECT_EQ(run.standardError, "") << picture;
    return fs::exists(output) ? readFileBytes(output) : Bytes{};
}

TEST(PictureFormats, AnRleCompressedBmpImportsAsItsPng) {
    ScratchDirectory dir;
    std::string error;
    ASSERT_TRUE(hostio::writePng(dir / "p.png", picture(), error)) << error;
    testing_support::writeFileBytes(dir / "p.bmp", rle8Bmp());
    Bytes reference = imported(dir / "p.png", dir / "png.bsv");
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(imported(dir / "p.bmp", dir / "bmp.bsv"), reference);
}

// TIFF and WebP (lossless), as ImageMagick writes them from the PNG.
TEST(PictureFormats, TiffAndLosslessWebpImportAsTheirPng) {
    if (runProcess("/bin/sh", {"-c", "command -v convert"}).exitStatus != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    ScratchDirectory dir;
    std::string error;
    ASSERT_TRUE(hostio::writePng(dir / "p.png", picture(), error)) << error;
    Bytes reference = imported(dir / "p.png", dir / "png.bsv");
    for (const char* format : {"tiff", "webp"}) {
        fs::path file = dir / (std::string("p.") + format);
        auto made = runProcess("/usr/bin/env", {"convert", (dir / "p.png").string(), "-define",
                                                "webp:lossless=true", file.string()});
        if (made.exitStatus != 0 || !fs::exists(file)) {
            ADD_FAILURE() << "ImageMagick cannot write " << format << ": " << made.standardError;
            continue;
        }
        EXPECT_EQ(imported(file, dir / (std::string(format) + ".bsv")), reference) << format;
    }
}

} // namespace
