#pragma once
// Folder picture/: what it may include is in the table of docs/layout.md.
// A mode's screen as display memory and back: colour numbers drawn into an emulated display and
// taken from its memory as a picture file, and a picture file (a source picture or a saved
// screen block) shown as RGBA pixels.

#include "picture/memory_image_file.h"
#include "platform/display/display.h"
#include "util/png_file.h"

#include <string>
#include <vector>

namespace picture {

// The picture file of a screen of colour numbers (row by row, one per pixel of the mode):
// the mode's display memory from its segment:0, pictureBytes long. In a mode where one file
// writes every plane, the colours must be 0 or the highest.
MemoryImage pictureOfScreen(platform::Adapter adapter, int mode, const std::vector<int>& colours);

enum class PictureKind { SourcePicture, ScreenBlock };

// The kind of a memory-image file for a mode: a screen block when its data are exactly a
// whole-screen block of the mode (its header giving the mode's width x bits per pixel and its
// height, and its length the block's size), else a source picture.
PictureKind kindOf(const MemoryImage& image, const platform::ModeInfo& info);

// Shows the file in the mode as the program would: a source picture stored at its
// segment:offset, a screen block drawn at (0, 0). False with a reason when it cannot be shown.
bool showPicture(platform::Adapter adapter, int mode, const MemoryImage& image,
                 hostio::RgbaImage& screen, PictureKind& kind, std::string& error);

} // namespace picture
