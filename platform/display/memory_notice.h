#pragma once
// Folder platform/display/: may use platform/base/.
// The notice for a write into display memory that the current mode does not show at all (a
// picture file made for another mode's segment leaves the screen black, as on the PC).

#include "platform/display/display.h"

#include <cstdint>
#include <string>

namespace platform {

// Empty when some byte of segment:offset..+length lands in the current mode's display memory;
// else one line saying which of the adapter's modes have that segment.
std::string unshownMemoryNotice(const Display& display, std::uint16_t segment, std::uint16_t offset,
                                std::size_t length);

} // namespace platform
