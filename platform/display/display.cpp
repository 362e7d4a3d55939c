/*
 * Keeps the display memory of the current mode as bytes in one or more planes and turns it into
 * RGBA pixels on request. Mode data in info_ decides how a coordinate maps to a byte and bit, and
 * pixel, text and block operations share that mapping through rowOffset, pixelAt and storePixel.
 * Changes end in a rising counter and, for the machine's display, a notice to the host, which is
 * held back until render is called again. The free functions at the end round the program's
 * coordinates, apply its error rules and forward to the single machine display.
 */
#include "platform/display/display.h"

#include "platform/display/memory_notice.h"

#include "platform/base/attached_host.h"
#include "platform/base/errors.h"
#include "platform/base/numbers.h"
#include "platform/display/cell_font.h"
#include "platform/display/display_modes.h"
#include "platform/display/palette.h"
#include "platform/display/screen_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The service passed along with this number tells mode, pixel, capture and draw failures apart.
constexpr int illegalFunctionCall = 5;
// Distance between the starts of two banks in interleaved modes.
constexpr std::uint32_t bankBytes = 0x2000;
constexpr std::size_t textCellBytes = 2;

std::uint32_t linearAddress(std::uint16_t segment, std::uint16_t offset) {
    return std::uint32_t(segment) * 16 + offset;
}

int combine(BlockAction action, int screen, int block, int colourMask) {
    switch (action) {
    case BlockAction::Or:
        return screen | block;
    case BlockAction::And:
        return screen & block;
    case BlockAction::InvertedCopy:
        // The complement sets bits above the colour range, so it is masked: with mask 3, colour 1
        // becomes ~1 & 3 = 2.
        return ~block & colourMask;
    case BlockAction::Copy:
        return block;
    case BlockAction::Xor:
        return screen ^ block;
    }
    return screen;
}

} // namespace

// Mode 0 must exist for the adapter, because the lookup result is dereferenced directly.
Display::Display(Adapter adapter) : adapter_(adapter), info_(*findModeInfo(adapter, 0)) {
    planes_.assign(1, std::vector<std::uint8_t>(info_.memoryBytes, 0));
    palette_ = modePalette(adapter_, info_);
    // This must stay fillBlank and not clear: clear calls touched, which calls display(), and that
    // function's static object may be the one under construction here.
    fillBlank();
}

const ModeInfo* Display::findMode(int mode) const {
    return findModeInfo(adapter_, mode);
}

// The lookup comes before any assignment, so a refused mode leaves memory, palette and picture as
// they were. The host is told last, since it may render from within the notice and needs info_,
// planes_ and palette_ to agree.
void Display::setMode(int mode) {
    const ModeInfo* found = findMode(mode);
    if (!found)
        raise(illegalFunctionCall, Service::DisplayMode);
    info_ = *found;
    const std::size_t planeCount = info_.layout == MemoryLayout::Planar ? info_.planeCount : 1;
    planes_.assign(planeCount, std::vector<std::uint8_t>(info_.memoryBytes, 0));
    palette_ = modePalette(adapter_, info_);
    fillBlank();
    touched();
}

std::size_t Display::rowOffset(int y) const {
    // Consecutive rows go to different banks. With 2 banks and 80 bytes per row, row 3 is the
    // second row of bank 1: 0x2000 + 80 = 8272.
    if (info_.layout == MemoryLayout::Interleaved)
        return bankBytes * std::size_t(y % info_.bankCount) +
               std::size_t(info_.bytesPerRow) * std::size_t(y / info_.bankCount);
    return std::size_t(info_.bytesPerRow) * std::size_t(y);
}

int Display::pixelAt(int x, int y) const {
    const std::size_t row = rowOffset(y);
    switch (info_.layout) {
    case MemoryLayout::Planar: {
        // Eight pixels share a byte, leftmost in bit 7, and each plane supplies one bit of the
        // colour number. Pixel x = 10 is bit 5 of byte 1 in its row, and plane 2 contributes the
        // value 4.
        const std::size_t at = row + std::size_t(x) / 8;
        const int shift = 7 - x % 8;
        int colour = 0;
        for (std::size_t plane = 0; plane < planes_.size(); ++plane)
            colour |= ((planes_[plane][at] >> shift) & 1) << plane;
        return colour;
    }
    case MemoryLayout::Interleaved:
    case MemoryLayout::Linear: {
        const int bits = info_.bitsPerPixel;
        if (bits == 8)
            return planes_[0][row + std::size_t(x)];
        // Packed pixels also start at the high end of the byte. At 2 bits per pixel, x = 5 begins
        // at bit 10, so it lies in byte 1 and is shifted down by 8 - 2 - 2 = 4.
        const std::size_t bit = std::size_t(x) * std::size_t(bits);
        const int shift = 8 - bits - int(bit % 8);
        return (planes_[0][row + bit / 8] >> shift) & ((1 << bits) - 1);
    }
    case MemoryLayout::Text:
        break;
    }
    return 0;
}

// Reports whether memory changed instead of notifying, so that glyph and block drawing can store
// many pixels and announce them once. Coordinates must already be on the screen; nothing is
// checked here.
Display::Change Display::storePixel(int x, int y, int colour) {
    const std::size_t row = rowOffset(y);
    bool changed = false;
    switch (info_.layout) {
    case MemoryLayout::Planar: {
        const std::size_t at = row + std::size_t(x) / 8;
        const std::uint8_t mask = std::uint8_t(0x80 >> (x % 8));
        for (std::size_t plane = 0; plane < planes_.size(); ++plane) {
            std::uint8_t& byte = planes_[plane][at];
            // Each plane keeps its other seven pixels; only the masked bit follows the colour's
            // bit for that plane.
            const std::uint8_t stored = (colour >> plane) & 1 ? byte | mask : byte & ~mask;
            changed |= stored != byte;
            byte = stored;
        }
        break;
    }
    case MemoryLayout::Interleaved:
    case MemoryLayout::Linear: {
        const int bits = info_.bitsPerPixel;
        if (bits == 8) {
            std::uint8_t& byte = planes_[0][row + std::size_t(x)];
            changed = byte != std::uint8_t(colour);
            byte = std::uint8_t(colour);
            break;
        }
        const std::size_t bit = std::size_t(x) * std::size_t(bits);
        const int shift = 8 - bits - int(bit % 8);
        const unsigned mask = ((1u << bits) - 1) << shift;
        std::uint8_t& byte = planes_[0][row + bit / 8];
        // The mask clears the old pixel and also cuts off colour bits beyond the pixel's width, so
        // neighbours in the same byte are not disturbed.
        const std::uint8_t stored =
            std::uint8_t((byte & ~mask) | ((unsigned(colour) << shift) & mask));
        changed = stored != byte;
        byte = stored;
        break;
    }
    case MemoryLayout::Text:
        break;
    }
    return changed ? Change::Some : Change::None;
}

void Display::setPixelAt(int x, int y, int colour) {
    if (storePixel(x, y, colour) == Change::Some)
        touched();
}

int Display::maskColour(int colour16) const {
    // Only the low byte counts: 256 becomes 0, and -1 becomes 255, which a 16-colour mode caps at
    // 15.
    const int low = colour16 & 0xFF;
    if (info_.colourCount == 2)
        return low != 0 ? 1 : 0;
    return std::min(low, highestColour());
}

// Writes memory without counting a change, which leaves the notice to the caller. Text cells need
// a second pass because a blank is a character and attribute pair, not zero bytes.
void Display::fillBlank() {
    for (auto& plane : planes_)
        std::fill(plane.begin(), plane.end(), 0);
    if (info_.layout == MemoryLayout::Text) {
        auto& cells = planes_[0];
        for (std::size_t at = 0; at + 1 < cells.size(); at += textCellBytes) {
            cells[at] = blankCharacter;
            cells[at + 1] = normalAttribute;
        }
    }
}

void Display::clear() {
    fillBlank();
    touched();
}

int Display::textColour() const {
    if (isTextMode())
        return normalAttribute;
    // White-like numbering stops at 15 even in modes with more colours; a 4-colour mode uses 3.
    return std::min(highestColour(), 15);
}

void Display::putCharacter(int column, int row, std::uint8_t character) {
    // Cells outside the text grid are ignored without an error.
    if (column < 0 || row < 0 || column >= info_.textColumns || row >= info_.textRows)
        return;
    if (isTextMode()) {
        std::uint8_t* cell = &planes_[0][rowOffset(row) + std::size_t(column) * textCellBytes];
        // Rewriting a cell with the same contents counts as no change, so the host is not asked
        // for a frame.
        const bool changed = cell[0] != character || cell[1] != normalAttribute;
        cell[0] = character;
        cell[1] = normalAttribute;
        if (changed)
            touched();
        return;
    }
    const CellFont& font = cellFont(info_.cellWidth, info_.cellHeight);
    const std::vector<std::uint16_t>& glyph = font.rows[character];
    const int left = column * info_.cellWidth;
    const int top = row * info_.cellHeight;
    const int colour = textColour();
    bool changed = false;
    // The last text row of a screen whose height is not a whole number of cells is clipped.
    for (int y = 0; y < info_.cellHeight && top + y < info_.height; ++y) {
        for (int x = 0; x < info_.cellWidth && left + x < info_.width; ++x) {
            const bool set = (glyph[std::size_t(y)] >> (info_.cellWidth - 1 - x)) & 1;
            // Unset glyph pixels are stored as 0, so the old cell contents are replaced. The |=
            // form matters: a short-circuiting || would stop storing pixels after the first
            // change.
            changed |= storePixel(left + x, top + y, set ? colour : 0) == Change::Some;
        }
    }
    if (changed)
        touched();
}

void Display::scrollUp() {
    if (isTextMode()) {
        auto& cells = planes_[0];
        const std::size_t rowBytes = std::size_t(info_.bytesPerRow);
        // Source and destination overlap by all but one row, which memmove allows and memcpy does
        // not.
        std::memmove(cells.data(), cells.data() + rowBytes,
                     rowBytes * std::size_t(info_.textRows - 1));
        // Blanking runs to the end of display memory, so cells beyond the last visible row are
        // reset as well.
        for (std::size_t at = rowBytes * std::size_t(info_.textRows - 1); at + 1 < cells.size();
             at += textCellBytes) {
            cells[at] = blankCharacter;
            cells[at + 1] = normalAttribute;
        }
        touched();
        return;
    }
    // Keeps the row arithmetic below from going negative if a cell were taller than the picture.
    const int shift = std::min(info_.cellHeight, info_.height);
    const std::size_t rowBytes = std::size_t(info_.bytesPerRow);
    for (auto& plane : planes_) {
        // Rows are copied one at a time through rowOffset because neighbouring rows need not be
        // adjacent in memory. Going downwards reads each source row before it is overwritten.
        for (int y = 0; y + shift < info_.height; ++y)
            std::memcpy(plane.data() + rowOffset(y), plane.data() + rowOffset(y + shift), rowBytes);
        for (int y = info_.height - shift; y < info_.height; ++y)
            std::memset(plane.data() + rowOffset(y), 0, rowBytes);
    }
    touched();
}

void Display::writeMemory(std::uint16_t segment, std::uint16_t offset,
                          std::span<const std::uint8_t> bytes) {
    const std::uint32_t base = linearAddress(info_.segment, 0);
    bool changed = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The offset wraps within the segment, as a processor's string store does.
        const std::uint32_t address = linearAddress(segment, std::uint16_t(offset + i));
        // The lower bound is tested first, as the unsigned subtraction would otherwise wrap. A
        // byte outside is skipped and the loop goes on, because later bytes may fall inside again.
        if (address < base || address - base >= info_.memoryBytes)
            continue;
        const std::size_t at = address - base;
        for (auto& plane : planes_) {
            changed |= plane[at] != bytes[i];
            plane[at] = bytes[i];
        }
    }
    if (changed)
        touched();
}

std::span<const std::uint8_t> Display::plane(int index) const {
    if (index < 0 || std::size_t(index) >= planes_.size())
        return {};
    return planes_[std::size_t(index)];
}

void Display::captureBlock(int x1, int y1, int x2, int y2, std::span<std::uint8_t> buffer) const {
    // Every check precedes the first write, which is what keeps the buffer unchanged on error 5.
    if (isTextMode() || !onScreen(x1, y1) || !onScreen(x2, y2))
        raise(illegalFunctionCall, Service::Capture);
    // Corners are inclusive and may come in any order: x1 = 10 and x2 = 3 give left 3 and width 8.
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    const int width = std::abs(x2 - x1) + 1;
    const int rows = std::abs(y2 - y1) + 1;
    const ScreenBlock block = ScreenBlock::forRectangle(info_, width, rows);
    if (block.size() > buffer.size())
        raise(illegalFunctionCall, Service::Capture);
    // Only the block's own bytes are cleared; the rest of a larger buffer keeps its contents.
    std::fill(buffer.begin(), buffer.begin() + std::ptrdiff_t(block.size()), 0);
    block.writeHeader(buffer);
    for (int row = 0; row < rows; ++row)
        for (int x = 0; x < width; ++x)
            block.setPixel(buffer, x, row, pixelAt(left + x, top + row));
}

void Display::drawBlock(int x, int y, BlockAction action, std::span<const std::uint8_t> buffer) {
    ScreenBlock block;
    if (isTextMode() || !ScreenBlock::fromHeader(buffer, info_, block))
        raise(illegalFunctionCall, Service::Draw);
    // The block's bytes must lie in the buffer: a header promising more is refused rather
    // than read past the buffer's end.
    if (block.size() > buffer.size())
        raise(illegalFunctionCall, Service::Draw);
    const int width = block.width();
    const int rows = block.rowCount;
    // An empty block has no far corner to test, so only its starting point must be on the screen.
    if (!onScreen(x, y) || (width > 0 && rows > 0 && !onScreen(x + width - 1, y + rows - 1)))
        raise(illegalFunctionCall, Service::Draw);
    // An action converted from a plain number may match no enumerator; it is refused here, before
    // any pixel is changed.
    switch (action) {
    case BlockAction::Or:
    case BlockAction::And:
    case BlockAction::InvertedCopy:
    case BlockAction::Copy:
    case BlockAction::Xor:
        break;
    default:
        raise(illegalFunctionCall, Service::Draw);
    }
    const int colourMask = info_.colourCount - 1;
    bool changed = false;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < width; ++column) {
            const int screen = pixelAt(x + column, y + row);
            const int colour =
                combine(action, screen, block.pixel(buffer, column, row), colourMask);
            changed |= storePixel(x + column, y + row, colour) == Change::Some;
        }
    }
    // Counted directly instead of through touched(), which could send an ordinary notice just
    // before the urgent one below.
    if (changed) {
        ++changes_;
        changeAnnounced_ = true; // the frame below announces it
    }
    // Sent even when no pixel changed, so each successful draw on the machine's display yields a
    // frame.
    if (isMachineDisplay())
        host().frameReady(*this, FrameUrgency::MustBeSeen);
}

void Display::render(std::vector<std::uint32_t>& rgba, int& width, int& height) const {
    // Cleared even though the method is const, which is why the member is mutable; the next change
    // after this render is announced again.
    changeAnnounced_ = false;
    width = info_.width;
    height = info_.height;
    rgba.assign(std::size_t(width) * std::size_t(height), 0);
    if (!isTextMode()) {
        for (int y = 0; y < height; ++y) {
            std::uint32_t* out = rgba.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                out[x] = palette_[std::size_t(pixelAt(x, y))];
        }
        return;
    }
    const CellFont& font = cellFont(info_.cellWidth, info_.cellHeight);
    const auto& cells = planes_[0];
    for (int row = 0; row < info_.textRows; ++row) {
        for (int column = 0; column < info_.textColumns; ++column) {
            // A cell holds the character byte followed by its attribute. Attribute 0x1E gives
            // foreground 14 on background 1.
            const std::size_t at = rowOffset(row) + std::size_t(column) * textCellBytes;
            const std::uint8_t attribute = cells[at + 1];
            const std::uint32_t foreground = palette_[attribute & 0x0F];
            // Bit 7 is the blink bit; the background takes the low three bits.
            const std::uint32_t background = palette_[(attribute >> 4) & 0x07];
            const std::vector<std::uint16_t>& glyph = font.rows[cells[at]];
            for (int y = 0; y < info_.cellHeight; ++y) {
                // Points at the cell's left edge in this pixel row. The mode's width and height
                // must cover the whole text grid, as no clipping is done here.
                std::uint32_t* out = rgba.data() +
                                     std::size_t(row * info_.cellHeight + y) * std::size_t(width) +
                                     std::size_t(column * info_.cellWidth);
                for (int x = 0; x < info_.cellWidth; ++x)
                    out[x] = (glyph[std::size_t(y)] >> (info_.cellWidth - 1 - x)) & 1 ? foreground
                                                                                      : background;
            }
        }
    }
}

void Display::touched() {
    // The count rises for every call, even when the notice is held back, so a host polling
    // changeCount() misses nothing.
    ++changes_;
    if (changeAnnounced_ || !isMachineDisplay())
        return;
    changeAnnounced_ = true;
    host().frameReady(*this, FrameUrgency::Changed);
}

bool Display::isMachineDisplay() const {
    return this == &display();
}

void resetDisplay(Adapter adapter) {
    Display& machine = display();
    // The assignment below copies a fresh object's zero count, so the old count is saved and put
    // back. The fresh object also has no announcement pending, so the final touched() does reach
    // the host.
    const std::uint64_t changes = machine.changes_;
    machine = Display(adapter);
    machine.changes_ = changes;
    machine.touched();
}

int readPixel(float x, float y) {
    // Rounding comes before the mode check, so a coordinate beyond 16 bits raises Overflow even in
    // text mode.
    const int column = toInt16(x);
    const int row = toInt16(y);
    const Display& screen = display();
    if (screen.isTextMode())
        raise(illegalFunctionCall, Service::Pixel);
    if (!screen.onScreen(column, row))
        return -1;
    return screen.pixelAt(column, row);
}

void writePixel(float x, float y, std::int16_t colour) {
    const int column = toInt16(x);
    const int row = toInt16(y);
    Display& screen = display();
    if (screen.isTextMode())
        raise(illegalFunctionCall, Service::Pixel);
    if (!screen.onScreen(column, row))
        return;
    // Masking is needed first because setPixelAt expects a colour already within the mode's range.
    screen.setPixelAt(column, row, screen.maskColour(colour));
}

void writeDisplayMemory(std::uint16_t segment, std::uint16_t offset,
                        std::span<const std::uint8_t> bytes) {
    // Told outside the emulated screen: a picture for another mode's memory shows nothing.
    if (std::string notice = unshownMemoryNotice(display().adapter(), display().info(), segment,
                                                 offset, bytes.size());
        !notice.empty())
        host().warn(notice);
    // The write goes ahead after a warning too; bytes outside the mode's memory are skipped one by
    // one.
    display().writeMemory(segment, offset, bytes);
}

void captureBlock(float x1, float y1, float x2, float y2, std::span<std::uint8_t> buffer) {
    // All four conversions finish before the buffer is touched, so an Overflow leaves it
    // unchanged.
    const int left = toInt16(x1);
    const int top = toInt16(y1);
    const int right = toInt16(x2);
    const int bottom = toInt16(y2);
    display().captureBlock(left, top, right, bottom, buffer);
}

void drawBlock(float x, float y, BlockAction action, std::span<const std::uint8_t> buffer) {
    const int left = toInt16(x);
    const int top = toInt16(y);
    display().drawBlock(left, top, action, buffer);
}

Display& display() {
    // Created on the first call with the default adapter. resetDisplay assigns into this object,
    // so references obtained earlier remain valid.
    static Display theDisplay;
    return theDisplay;
}

} // namespace platform
