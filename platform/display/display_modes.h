#pragma once
// The adapters and their display modes: the facts of every mode, and which modes each adapter
// offers.

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Which display adapter the machine has; it decides the modes on offer and the memory size.
enum class Adapter { Vga, Ega, Cga, Hercules, Olivetti, Mcga };

// Parses "vga", "ega", "cga", "hercules", "olivetti", "mcga"; false for anything else.
bool parseAdapter(std::string_view name, Adapter& adapter);

// How a mode keeps its pixels in display memory.
enum class MemoryLayout {
    Text,        // mode 0: character and attribute bytes at 0xB800
    Interleaved, // modes 1-4: banks of 0x2000 bytes, pixel row y in bank y mod banks
    Planar,      // modes 7-10 and 12: bit planes sharing one address range at 0xA000
    Linear,      // modes 11 and 13: rows one after the other at 0xA000
};

// The fixed facts of one display mode.
struct ModeInfo {
    int mode = 0;
    int width = 0;       // pixels (text mode: the rendered frame's width)
    int height = 0;      // pixels (text mode: the rendered frame's height)
    int colourCount = 0; // 0 in text mode
    int textColumns = 80;
    int textRows = 25;
    int cellWidth = 8; // pixels of one text cell
    int cellHeight = 16;
    MemoryLayout layout = MemoryLayout::Text;
    int bitsPerPixel = 1; // in a screen block
    int planeCount = 1;   // in a screen block and in display memory
    int bankCount = 1;    // interleaved banks (Interleaved layout)
    int bytesPerRow = 0;  // of one plane
    std::uint16_t segment = 0xB800;
    std::uint32_t memoryBytes = 0; // size of the mode's display memory (one plane)
};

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
