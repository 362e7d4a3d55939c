#include "platform/display/palette.h"

#include <array>

namespace platform {

namespace {

// A 6-bit DAC level as an 8-bit channel (0x2A gives 0xAA, 0x3F gives 0xFF).
constexpr std::uint8_t fromDac(int level) {
    return std::uint8_t(level << 2 | level >> 4);
}

constexpr std::uint32_t fromDac(int r, int g, int b) {
    return rgba(fromDac(r), fromDac(g), fromDac(b));
}

std::vector<std::uint32_t> makeStandardColours() {
    std::vector<std::uint32_t> colours;
    for (int index = 0; index < 16; ++index) {
        const int low = (index & 8) ? 0x15 : 0;
        const int r = ((index & 4) ? 0x2A : 0) + low;
        int g = ((index & 2) ? 0x2A : 0) + low;
        const int b = ((index & 1) ? 0x2A : 0) + low;
        if (index == 6)
            g = 0x15; // brown, not dark yellow
        colours.push_back(fromDac(r, g, b));
    }
    return colours;
}

// The 24 hues of one block of the default palette between the levels low and high: blue, then
// round through magenta, red, yellow, green and cyan back towards blue. Each edge of the hue
// circle rises or falls in four steps, rounded half down as the DAC table has them.
void appendHueCircle(std::vector<std::uint32_t>& colours, int low, int high) {
    std::array<int, 5> step{};
    for (int k = 0; k <= 4; ++k)
        step[k] = low + ((high - low) * k + 1) / 4;
    step[4] = high;
    for (int k = 0; k < 4; ++k) // red rises
        colours.push_back(fromDac(step[k], low, high));
    for (int k = 4; k > 0; --k) // blue falls
        colours.push_back(fromDac(high, low, step[k]));
    for (int k = 0; k < 4; ++k) // green rises
        colours.push_back(fromDac(high, step[k], low));
    for (int k = 4; k > 0; --k) // red falls
        colours.push_back(fromDac(step[k], high, low));
    for (int k = 0; k < 4; ++k) // blue rises
        colours.push_back(fromDac(low, high, step[k]));
    for (int k = 4; k > 0; --k) // green falls
        colours.push_back(fromDac(low, step[k], high));
}

std::vector<std::uint32_t> makeDefaultVgaColours() {
    std::vector<std::uint32_t> colours = makeStandardColours();
    constexpr std::array<int, 16> greys{0,  5,  8,  11, 14, 17, 20, 24,
                                        28, 32, 36, 40, 45, 50, 56, 63};
    for (int level : greys)
        colours.push_back(fromDac(level, level, level));
    // Three brightnesses, each at high, medium and low saturation.
    constexpr std::array<std::array<int, 4>, 3> levels{{
        {0x3F, 0x00, 0x1F, 0x2D},
        {0x1C, 0x00, 0x0E, 0x14},
        {0x10, 0x00, 0x08, 0x0B},
    }};
    for (const auto& level : levels)
        for (int saturation = 1; saturation <= 3; ++saturation)
            appendHueCircle(colours, level[saturation], level[0]);
    colours.resize(256, rgba(0, 0, 0));
    return colours;
}

const std::uint32_t black = rgba(0, 0, 0);
const std::uint32_t white = rgba(0xFF, 0xFF, 0xFF);

} // namespace

const std::vector<std::uint32_t>& standardColours() {
    static const std::vector<std::uint32_t> colours = makeStandardColours();
    return colours;
}

const std::vector<std::uint32_t>& defaultVgaColours() {
    static const std::vector<std::uint32_t> colours = makeDefaultVgaColours();
    return colours;
}

std::vector<std::uint32_t> modePalette(Adapter adapter, const ModeInfo& info) {
    const auto& standard = standardColours();
    switch (info.colourCount) {
    case 0: // text attributes
    case 16:
        return standard;
    case 2:
        return {black, white};
    case 256:
        return defaultVgaColours();
    case 4:
        if (info.mode == 10) // monochrome: a grey ramp, so brighter is a higher colour number
            return {black, rgba(0x55, 0x55, 0x55), rgba(0xAA, 0xAA, 0xAA), white};
        if (info.mode == 1 && (adapter == Adapter::Cga || adapter == Adapter::Olivetti))
            return {black, standard[3], standard[5], standard[7]}; // cyan, magenta, grey
        // Black, light cyan, light magenta, white.
        return {black, standard[11], standard[13], standard[15]};
    default:
        break;
    }
    std::vector<std::uint32_t> colours(std::size_t(info.colourCount), black);
    return colours;
}

std::vector<std::uint32_t> modePalette(const ModeInfo& info) {
    return modePalette(Adapter::Vga, info);
}

} // namespace platform
