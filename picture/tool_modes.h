#pragma once
// The display modes the picture tools know (1-4 and 7-13), the adapter that shows each, the
// colours the display shows for its colour numbers, and the stretch of display memory that a
// whole-screen picture file covers.

#include "platform/display/display.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace picture {

bool isKnownMode(int mode);

// Parses a whole decimal mode number of a known mode; false with a one-line reason otherwise.
bool parseMode(std::string_view text, int& mode, std::string& error);

// The requested adapter when it offers the mode, else (none requested) the first adapter that
// does, VGA first. False with a one-line reason when there is none.
bool chooseAdapter(int mode, std::optional<platform::Adapter> requested, platform::Adapter& adapter,
                   std::string& error);

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// The colour shown for each colour number 0..colourCount-1 of the display's current mode.
std::vector<Rgb> shownColours(const platform::Display& display);

// True where one picture file stores each byte into every plane at once (modes 7-10 and 12),
// so that a picture can show only colour 0 and the highest colour.
bool writesEveryPlane(const platform::ModeInfo& info);

// The bytes of display memory from the mode's segment:0 that hold the whole screen: every
// bank of an interleaved mode (0x2000 each), else the pixel rows one after the other.
std::uint32_t pictureBytes(const platform::ModeInfo& info);

} // namespace picture
