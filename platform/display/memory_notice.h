#pragma once
// Folder platform/display/: what it may include is in the table of docs/layout.md.
// The notice for a write into display memory that the current mode does not show at all (a
// picture file made for another mode's segment leaves the screen black, as on the PC).

#include "platform/display/display_modes.h"

#include <cstdint>
#include <string>

namespace platform {

// Empty when some byte of segment:offset..+length lands in the display memory of the mode
// shown (`shown`, on `adapter`); else one line saying which of the adapter's modes have that
// segment.
std::string unshownMemoryNotice(Adapter adapter, const ModeInfo& shown, std::uint16_t segment,
                                std::uint16_t offset, std::size_t length);

} // namespace platform
