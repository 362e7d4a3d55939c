/*
 * Moves pictures between colour numbers, display memory and RGBA by way of an emulated display,
 * which is set to the mode before anything is drawn or stored. In one direction pixels are drawn
 * and the memory is copied out; in the other the file's bytes are stored or drawn, and the
 * rendered frame is brought to the mode's size. Each display lives only as long as its call, so no
 * screen contents carry over to the next.
 */
#include "picture/mode_picture.h"

#include "picture/tool_modes.h"
#include "platform/base/errors.h"
#include "platform/display/screen_block.h"

#include <algorithm>

namespace picture {

namespace {

// The frame of a display as one RGBA pixel per pixel of its mode (a frame drawn at another
// size is sampled at the pixels' centres).
hostio::RgbaImage screenPixels(const platform::Display& display) {
    const platform::ModeInfo& info = display.info();
    std::vector<std::uint32_t> frame;
    int frameWidth = 0;
    int frameHeight = 0;
    display.render(frame, frameWidth, frameHeight);
    hostio::RgbaImage screen{info.width, info.height, {}};
    if (frameWidth == info.width && frameHeight == info.height) {
        screen.pixels = std::move(frame);
        return screen;
    }
    screen.pixels.resize(std::size_t(info.width) * info.height);
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x) {
            // This is (x + 0.5) * frameWidth / width in whole numbers, rounded down. For a frame
            // 640 wide and a mode 320 wide, x = 0 gives 640 / 640 = 1 and x = 319 gives 639 * 640
            // / 640 = 639, so the last index stays inside the frame.
            long fx = (2L * x + 1) * frameWidth / (2L * info.width);
            long fy = (2L * y + 1) * frameHeight / (2L * info.height);
            screen.pixels[std::size_t(y) * info.width + x] =
                frame[std::size_t(fy) * frameWidth + fx];
        }
    return screen;
}

} // namespace

MemoryImage pictureOfScreen(platform::Adapter adapter, int mode, const std::vector<int>& colours) {
    platform::Display display(adapter);
    display.setMode(mode);
    const platform::ModeInfo& info = display.info();
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x)
            display.setPixelAt(x, y, colours[std::size_t(y) * info.width + x]);
    std::span<const std::uint8_t> memory = display.plane(0);
    MemoryImage image;
    image.segment = info.segment;
    image.offset = 0;
    // The smaller of the two sizes keeps the copy inside the plane.
    const std::size_t length = std::min<std::size_t>(pictureBytes(info), memory.size());
    image.data.assign(memory.begin(), memory.begin() + length);
    return image;
}

PictureKind kindOf(const MemoryImage& image, const platform::ModeInfo& info) {
    platform::ScreenBlock block;
    // The header must parse before the block's fields count. At 320 pixels of 2 bits, widthBits
    // has to be 640; one byte too many in the data makes the file a source picture.
    if (platform::ScreenBlock::fromHeader(image.data, info, block) &&
        block.widthBits == info.width * info.bitsPerPixel && block.rowCount == info.height &&
        block.size() == image.data.size())
        return PictureKind::ScreenBlock;
    return PictureKind::SourcePicture;
}

bool showPicture(platform::Adapter adapter, int mode, const MemoryImage& image,
                 hostio::RgbaImage& screen, PictureKind& kind, std::string& error) {
    platform::Display display(adapter);
    display.setMode(mode);
    // Set before anything is drawn, so the caller learns the kind even when the result is false.
    kind = kindOf(image, display.info());
    if (kind == PictureKind::SourcePicture) {
        display.writeMemory(image.segment, image.offset, image.data);
        screen = screenPixels(display);
        return true;
    }
    try {
        display.drawBlock(0, 0, platform::BlockAction::Or, image.data);
    } catch (const platform::NumberedError&) {
        error = "the screen block does not fit the screen of mode " + std::to_string(mode);
        return false;
    }
    screen = screenPixels(display);
    return true;
}

} // namespace picture
