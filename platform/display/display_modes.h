#pragma once
// The adapter tables: which display modes each adapter offers and the facts of every mode on it.

#include "platform/display/display.h"

#include <span>
#include <string_view>

namespace platform {

// The modes an adapter offers, the start text mode 0 first, then in ascending order.
std::span<const ModeInfo> adapterModes(Adapter adapter);

// The facts of a mode on an adapter; nullptr when the adapter does not offer it.
const ModeInfo* findModeInfo(Adapter adapter, int mode);

// The adapter's name as the command line spells it ("vga", "ega", ...).
std::string_view adapterName(Adapter adapter);

// The character/attribute pair of a blank text cell, and the normal grey-on-black attribute.
constexpr std::uint8_t blankCharacter = 0x20;
constexpr std::uint8_t normalAttribute = 0x07;

} // namespace platform
