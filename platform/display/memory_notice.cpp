/*
 * Builds the message for a write into display memory that misses what the screen shows.
 * unshownMemoryNotice returns an empty string at the first written byte inside the shown mode's
 * memory; failing that, it collects the adapter's modes that use the written segment and names
 * them in one sentence.
 */
#include "platform/display/memory_notice.h"

#include "platform/display/display_modes.h"

#include <cstdio>
#include <vector>

namespace platform {

namespace {

std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Comparing linear addresses handles overlapping segments: B800:0010 and B801:0000 are both
// 0xB8010.
std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return std::uint32_t(segment) * 16 + offset;
}

} // namespace

std::string unshownMemoryNotice(Adapter adapter, const ModeInfo& shown, std::uint16_t segment,
                                std::uint16_t offset, std::size_t length) {
    const ModeInfo& info = shown;
    if (length == 0 || info.mode == 0)
        return {};
    const std::uint32_t base = linear(info.segment, 0);
    // The offset wraps at 64 KB within the segment, so 0x10000 steps already reach every address a
    // longer write could touch.
    for (std::size_t i = 0; i < length && i < 0x10000; ++i) {
        std::uint32_t address = linear(segment, std::uint16_t(offset + i));
        if (address >= base && address - base < info.memoryBytes)
            return {};
    }
    std::vector<int> modes;
    for (int mode = 1; mode <= 13; ++mode)
        if (const ModeInfo* other = findModeInfo(adapter, mode); other && other->segment == segment)
            modes.push_back(mode);
    std::string madeFor = modes.empty() ? "no display mode of this adapter"
                                        : (modes.size() == 1 ? "mode " : "modes ");
    // Modes 1, 2 and 4 join as "1, 2 and 4".
    for (std::size_t i = 0; i < modes.size(); ++i)
        madeFor += (i == 0                  ? ""
                    : i + 1 == modes.size() ? " and "
                                            : ", ") +
                   std::to_string(modes[i]);
    return "the picture file holds display memory at segment " + hex4(segment) + ", for " +
           madeFor + "; mode " + std::to_string(info.mode) + " shows segment " +
           hex4(info.segment) + ", so nothing of the picture shows";
}

} // namespace platform
