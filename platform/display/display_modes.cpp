/*
 * Holds the display modes of six adapters as compile-time tables and answers lookups on them. Two
 * constexpr builders fill the ModeInfo records, one for text and one for graphics, and each
 * adapter's array copies the records it offers, so two adapters can give the same mode number
 * different facts. adapterModes picks the array, and findModeInfo scans it and returns a pointer
 * into that static table, which stays valid for the whole run. adapterName and parseAdapter
 * translate between adapters and their spellings, sharing one list of names.
 */
#include "platform/display/display_modes.h"

#include <array>

namespace platform {

namespace {

// Size of one interleaved bank: two banks make 0x4000 bytes, four make 0x8000.
constexpr std::uint32_t bankBytes = 0x2000;

// The start mode: 80x25 colour text, rendered 640x400 with 8x16 cells.
constexpr ModeInfo textMode() {
    ModeInfo m;
    m.mode = 0;
    m.width = 640;
    m.height = 400;
    m.colourCount = 0;
    m.textColumns = 80;
    m.textRows = 25;
    m.cellWidth = 8;
    m.cellHeight = 16;
    m.layout = MemoryLayout::Text;
    m.bitsPerPixel = 1;
    m.planeCount = 1;
    m.bankCount = 1;
    m.bytesPerRow = 160; // one text row of character/attribute pairs
    m.segment = 0xB800;
    // 25 rows of 80 two-byte cells make 4000 bytes; the pixel height plays no part here.
    m.memoryBytes = 80 * 25 * 2;
    return m;
}

// The arguments of graphicsMode as one aggregate. The records below fill it by position, so the
// field order must match the column list above them.
struct Shape {
    int mode;
    int width;
    int height;
    int colourCount;
    int textColumns;
    int textRows;
    int cellWidth;
    int cellHeight;
    MemoryLayout layout;
    int bitsPerPixel;
    int planeCount;
    int bankCount;
    int bytesPerRow;
    std::uint16_t segment;
};

// Copies the shape and derives memoryBytes from the layout. Mode 1 gets two banks, 16384 bytes,
// although its rows take only 80 * 200 = 16000; mode 12 gets 80 * 480 = 38400 bytes, which counts
// one plane and not all four.
constexpr ModeInfo graphicsMode(const Shape& s) {
    ModeInfo m;
    m.mode = s.mode;
    m.width = s.width;
    m.height = s.height;
    m.colourCount = s.colourCount;
    m.textColumns = s.textColumns;
    m.textRows = s.textRows;
    m.cellWidth = s.cellWidth;
    m.cellHeight = s.cellHeight;
    m.layout = s.layout;
    m.bitsPerPixel = s.bitsPerPixel;
    m.planeCount = s.planeCount;
    m.bankCount = s.bankCount;
    m.bytesPerRow = s.bytesPerRow;
    m.segment = s.segment;
    // Interleaved modes span their whole banks (the few bytes after a bank's last row are kept
    // but never shown); the others hold exactly their pixel rows, in every plane.
    m.memoryBytes = s.layout == MemoryLayout::Interleaved
                        ? bankBytes * std::uint32_t(s.bankCount)
                        : std::uint32_t(s.bytesPerRow) * std::uint32_t(s.height);
    return m;
}

using L = MemoryLayout;

// mode, pixels, colours, text grid, cell, layout, bits per pixel, planes, banks, row bytes, segment
constexpr ModeInfo mode1 =
    graphicsMode({1, 320, 200, 4, 40, 25, 8, 8, L::Interleaved, 2, 1, 2, 80, 0xB800});
constexpr ModeInfo mode2 =
    graphicsMode({2, 640, 200, 2, 80, 25, 8, 8, L::Interleaved, 1, 1, 2, 80, 0xB800});
// Four banks share 348 rows, so each holds 87 rows of 90 bytes, 7830 of its 8192 bytes.
constexpr ModeInfo mode3 =
    graphicsMode({3, 720, 348, 2, 80, 25, 9, 14, L::Interleaved, 1, 1, 4, 90, 0xB000});
constexpr ModeInfo mode4 =
    graphicsMode({4, 640, 400, 2, 80, 25, 8, 16, L::Interleaved, 1, 1, 4, 80, 0xB800});
constexpr ModeInfo mode7 =
    graphicsMode({7, 320, 200, 16, 40, 25, 8, 8, L::Planar, 1, 4, 1, 40, 0xA000});
constexpr ModeInfo mode8 =
    graphicsMode({8, 640, 200, 16, 80, 25, 8, 8, L::Planar, 1, 4, 1, 80, 0xA000});
// Mode 9 exists in two forms, and an adapter's array must hold only one of them, since
// findModeInfo stops at the first match.
constexpr ModeInfo mode9Planes4 =
    graphicsMode({9, 640, 350, 16, 80, 25, 8, 14, L::Planar, 1, 4, 1, 80, 0xA000});
constexpr ModeInfo mode9Planes2 =
    graphicsMode({9, 640, 350, 4, 80, 25, 8, 14, L::Planar, 1, 2, 1, 80, 0xA000});
constexpr ModeInfo mode10 =
    graphicsMode({10, 640, 350, 4, 80, 25, 8, 14, L::Planar, 1, 2, 1, 80, 0xA000});
constexpr ModeInfo mode11 =
    graphicsMode({11, 640, 480, 2, 80, 30, 8, 16, L::Linear, 1, 1, 1, 80, 0xA000});
constexpr ModeInfo mode12 =
    graphicsMode({12, 640, 480, 16, 80, 30, 8, 16, L::Planar, 1, 4, 1, 80, 0xA000});
constexpr ModeInfo mode13 =
    graphicsMode({13, 320, 200, 256, 40, 25, 8, 8, L::Linear, 8, 1, 1, 320, 0xA000});

constexpr ModeInfo mode0 = textMode();

// VGA: more than 64 KB of display memory, so mode 9 has 16 colours in four planes.
constexpr std::array vgaModes{mode0,        mode1,  mode2,  mode7,  mode8,
                              mode9Planes4, mode10, mode11, mode12, mode13};
// EGA with 64 KB: mode 9 has 4 colours in two planes.
constexpr std::array egaModes{mode0, mode1, mode2, mode7, mode8, mode9Planes2, mode10};
constexpr std::array cgaModes{mode0, mode1, mode2};
constexpr std::array herculesModes{mode0, mode3};
constexpr std::array olivettiModes{mode0, mode1, mode2, mode4};
constexpr std::array mcgaModes{mode0, mode1, mode2, mode11, mode13};

} // namespace

std::span<const ModeInfo> adapterModes(Adapter adapter) {
    switch (adapter) {
    case Adapter::Vga:
        return vgaModes;
    case Adapter::Ega:
        return egaModes;
    case Adapter::Cga:
        return cgaModes;
    case Adapter::Hercules:
        return herculesModes;
    case Adapter::Olivetti:
        return olivettiModes;
    case Adapter::Mcga:
        return mcgaModes;
    }
    // Reached only by a value outside the six enumerators; adapterName falls back to VGA in the
    // same way.
    return vgaModes;
}

// For mode 9 a VGA yields the four-plane record and an EGA the two-plane one; a CGA has none, so
// callers must check for nullptr.
const ModeInfo* findModeInfo(Adapter adapter, int mode) {
    for (const ModeInfo& info : adapterModes(adapter))
        if (info.mode == mode)
            return &info;
    return nullptr;
}

std::string_view adapterName(Adapter adapter) {
    switch (adapter) {
    case Adapter::Vga:
        return "vga";
    case Adapter::Ega:
        return "ega";
    case Adapter::Cga:
        return "cga";
    case Adapter::Hercules:
        return "hercules";
    case Adapter::Olivetti:
        return "olivetti";
    case Adapter::Mcga:
        return "mcga";
    }
    return "vga";
}

// Compares the name with adapterName of each candidate. The match is exact, so "VGA" fails, and
// adapter keeps its old value on failure. A new enumerator must be added to this list as well, or
// its name will not parse.
bool parseAdapter(std::string_view name, Adapter& adapter) {
    for (Adapter candidate : {Adapter::Vga, Adapter::Ega, Adapter::Cga, Adapter::Hercules,
                              Adapter::Olivetti, Adapter::Mcga}) {
        if (adapterName(candidate) == name) {
            adapter = candidate;
            return true;
        }
    }
    return false;
}

} // namespace platform
