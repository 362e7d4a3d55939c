#pragma once
// The colours shown for the colour numbers of each mode, as RGBA pixels.

#include "platform/display/display_modes.h"

#include <cstdint>
#include <vector>

namespace platform {

// An opaque RGBA pixel as render() stores it: R in the lowest byte, then G, B and A.
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | 0xFF000000u;
}
constexpr std::uint8_t redOf(std::uint32_t pixel) {
    return std::uint8_t(pixel);
}
constexpr std::uint8_t greenOf(std::uint32_t pixel) {
    return std::uint8_t(pixel >> 8);
}
constexpr std::uint8_t blueOf(std::uint32_t pixel) {
    return std::uint8_t(pixel >> 16);
}

// The colour shown for each colour number 0..colourCount-1 of the mode on the adapter. The
// text mode gives the 16 colours of its attributes.
std::vector<std::uint32_t> modePalette(Adapter adapter, const ModeInfo& info);

// The same on a VGA (the adapter only matters for mode 1, shown in low intensity on CGA and
// Olivetti adapters).
std::vector<std::uint32_t> modePalette(const ModeInfo& info);

// The 16 standard colours of the PC's colour adapters.
const std::vector<std::uint32_t>& standardColours();

// The 256 colours a VGA shows in mode 13 after the mode is set.
const std::vector<std::uint32_t>& defaultVgaColours();

} // namespace platform
