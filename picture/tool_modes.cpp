/*
 * Checks mode numbers, finds an adapter for a mode, and reads a mode's colours and memory size
 * from the platform's display description. Functions that can fail return false with a reason in
 * error and leave their result argument untouched.
 */
#include "picture/tool_modes.h"

#include "platform/display/display_modes.h"
#include "platform/display/palette.h"

#include <charconv>

namespace picture {

// The known modes are also spelled out in parseMode's error text, so the two must change together.
bool isKnownMode(int mode) {
    return (mode >= 1 && mode <= 4) || (mode >= 7 && mode <= 13);
}

bool parseMode(std::string_view text, int& mode, std::string& error) {
    int value = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end is compared too: "12x" is
    // refused although 12 was read. Empty text, a leading blank or a plus sign fails as well.
    if (status != std::errc() || end != text.data() + text.size() || !isKnownMode(value)) {
        error = "unknown display mode '" + std::string(text) +
                "' (known: 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13)";
        return false;
    }
    mode = value;
    return true;
}

bool chooseAdapter(int mode, std::optional<platform::Adapter> requested, platform::Adapter& adapter,
                   std::string& error) {
    using platform::Adapter;
    // A requested adapter that lacks the mode is an error; no other adapter is tried in its place.
    if (requested) {
        if (!platform::Display(*requested).findMode(mode)) {
            error = "the " + std::string(platform::adapterName(*requested)) +
                    " adapter has no mode " + std::to_string(mode);
            return false;
        }
        adapter = *requested;
        return true;
    }
    // The order is the preference, as the first adapter offering the mode wins. Each candidate
    // gets a temporary Display just to look the mode up.
    for (Adapter candidate : {Adapter::Vga, Adapter::Ega, Adapter::Cga, Adapter::Hercules,
                              Adapter::Olivetti, Adapter::Mcga}) {
        if (platform::Display(candidate).findMode(mode)) {
            adapter = candidate;
            return true;
        }
    }
    error = "no display adapter offers mode " + std::to_string(mode);
    return false;
}

std::vector<Rgb> shownColours(const platform::Display& display) {
    std::vector<Rgb> colours;
    for (std::uint32_t pixel : platform::modePalette(display.adapter(), display.info()))
        colours.push_back(
            Rgb{platform::redOf(pixel), platform::greenOf(pixel), platform::blueOf(pixel)});
    return colours;
}

bool writesEveryPlane(const platform::ModeInfo& info) {
    return info.layout == platform::MemoryLayout::Planar;
}

// An interleaved mode counts its banks whole, including bytes no row uses: two banks give 0x4000.
// Otherwise 40 bytes a row and 200 rows would give 8000.
std::uint32_t pictureBytes(const platform::ModeInfo& info) {
    if (info.layout == platform::MemoryLayout::Interleaved)
        return 0x2000u * info.bankCount;
    return std::uint32_t(info.bytesPerRow) * info.height;
}

} // namespace picture
