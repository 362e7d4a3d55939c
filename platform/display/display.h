#pragma once
// Folder platform/display/: what it may include is in the table of docs/layout.md.
// The PC display adapter: its modes, its display memory kept byte for byte as the adapter
// keeps it, pixels, screen blocks, text cells and the frames shown by the host.

#include "platform/display/display_modes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// The combining actions of drawBlock, by their codes.
enum class BlockAction : int { Or = 0, And = 1, InvertedCopy = 2, Copy = 3, Xor = 4 };

class Display {
  public:
    explicit Display(Adapter adapter = Adapter::Vga);

    Adapter adapter() const { return adapter_; }
    // Facts of a mode on this adapter; nullptr when the adapter does not offer it.
    const ModeInfo* findMode(int mode) const;

    // Switches mode (clearing the screen to colour 0, text mode to blanks) or raises error 5
    // when the mode is not offered, leaving everything unchanged.
    void setMode(int mode);
    const ModeInfo& info() const { return info_; }
    bool isTextMode() const { return info_.layout == MemoryLayout::Text; }
    int highestColour() const { return info_.colourCount - 1; }

    // Colour of the pixel at integer coordinates already known to be on the screen.
    int pixelAt(int x, int y) const;
    // Stores a colour already masked to the mode's range at a pixel on the screen.
    void setPixelAt(int x, int y, int colour);
    bool onScreen(int x, int y) const {
        return x >= 0 && y >= 0 && x < info_.width && y < info_.height;
    }
    // The mode's masking of a 16-bit colour: low 8 bits; nonzero is 1 in 2-colour modes,
    // elsewhere capped at the highest colour.
    int maskColour(int colour16) const;

    // Every pixel 0 (text mode: blanks with the normal attribute).
    void clear();

    // Text: one character cell at (column, row) of the mode's text grid; in graphics modes the
    // glyph is drawn into the picture with textColour() on colour 0.
    void putCharacter(int column, int row, std::uint8_t character);
    // Moves the picture (or the text) up by one text row; the bottom row becomes colour 0.
    void scrollUp();
    int textColour() const;

    // Stores bytes as processor writes at segment:offset would (the offset wrapping within its
    // segment), into the current mode's display memory (all planes at once in planar modes).
    // Bytes that fall outside the mode's display memory are not stored.
    void writeMemory(std::uint16_t segment, std::uint16_t offset,
                     std::span<const std::uint8_t> bytes);
    // The bytes of one plane of the current mode's display memory (for tests and tools).
    std::span<const std::uint8_t> plane(int index) const;

    // The screen block of the rectangle with corners (x1, y1) and (x2, y2), in any order, at
    // the start of buffer (see captureBlock below for the errors).
    void captureBlock(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer) const;
    // Draws the block at the start of buffer with its top-left at (x, y) (see drawBlock below).
    void drawBlock(int x, int y, BlockAction action, std::span<const std::uint8_t> buffer);

    // The screen as RGBA pixels (0xAABBGGRR in memory order R,G,B,A), with the mode's palette:
    // width x height of the mode, 640x400 in text mode.
    void render(std::vector<std::uint32_t>& rgba, int& width, int& height) const;
    // The colour shown for each colour number of the current mode (text mode: the 16
    // attribute colours).
    const std::vector<std::uint32_t>& palette() const { return palette_; }
    // Counts every visible change; a host compares it to know when to show a frame.
    std::uint64_t changeCount() const { return changes_; }

    // The adapter's text cursor location (its cursor register), in text cells from the
    // top-left; the console keeps it at its cursor. It is not display memory: render() never
    // shows it, and a front end that shows a text mode's blinking cursor draws it itself.
    struct CursorCell {
        int column = 0;
        int row = 0;
        bool operator==(const CursorCell&) const = default;
    };
    void setCursorCell(CursorCell cell) { cursorCell_ = cell; }
    CursorCell cursorCell() const { return cursorCell_; }

  private:
    friend void resetDisplay(Adapter adapter);

    enum class Change { None, Some };
    // Offset of pixel row y (text mode: text row y) within each plane.
    std::size_t rowOffset(int y) const;
    Change storePixel(int x, int y, int colour);
    void fillBlank();
    // Counts a visible change and, for the machine's display, tells the host on the first
    // change after the last render.
    void touched();
    bool isMachineDisplay() const;

    Adapter adapter_;
    ModeInfo info_;
    std::vector<std::vector<std::uint8_t>> planes_;
    std::vector<std::uint32_t> palette_;
    std::uint64_t changes_ = 0;
    mutable bool changeAnnounced_ = false;
    CursorCell cursorCell_;
};

// The machine's display, the one instance (platform::Machine holds it, platform/machine/machine.h);
// resetDisplay replaces it with a new adapter in the start text mode (the object stays the same,
// and its change count goes on rising, so a host comparing counts sees the change).
Display& display();
void resetDisplay(Adapter adapter);

// The program's screen services. Coordinates are singles rounded to the nearest whole number,
// ties to even (Overflow beyond 16 bits). Pixel and block calls in mode 0 raise error 5.
// (setDisplayMode, which also puts the console cursor top-left: platform/console/console.h)
int readPixel(float x, float y);                        // -1 off the screen
void writePixel(float x, float y, std::int16_t colour); // nothing off the screen
void writeDisplayMemory(std::uint16_t segment, std::uint16_t offset,
                        std::span<const std::uint8_t> bytes);

// Stores the screen block of the rectangle at the start of buffer: a 4-byte header
// (widthBits, rowCount) then, per pixel row, planeCount plane rows
// (platform/display/screen_block.h). Error 5 in text mode, when a corner is off the screen, or when
// the block does not fit in the buffer; the buffer is then unchanged.
void captureBlock(float x1, float y1, float x2, float y2, std::span<std::uint8_t> buffer);

// Draws the block at the start of buffer with its top-left at (x, y), combining colour
// numbers by action, then shows the frame to the host (FrameUrgency::MustBeSeen). Error 5 in
// text mode, when the rectangle is not wholly on the screen, or when the block's bytes would
// run past the end of buffer; the screen is then unchanged.
void drawBlock(float x, float y, BlockAction action, std::span<const std::uint8_t> buffer);

} // namespace platform
