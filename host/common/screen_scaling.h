#pragma once
// Where the emulated screen goes in a window or on a page: shown at 4:3 like a PC monitor, sharp.

namespace hostio {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The emulated screen of screenWidth x screenHeight pixels inside an output of outputWidth x
// outputHeight pixels, centred. When whole-number factors per axis give 4:3 (within 1%) and
// fill at least 90% of the largest 4:3 area, every emulated pixel becomes the same block of
// output pixels; otherwise the largest 4:3 rectangle is used (drawn nearest-neighbour). Never
// larger than the output; at least 1x1 when the output has room.
ScreenRect fitScreen(int screenWidth, int screenHeight, int outputWidth, int outputHeight);

} // namespace hostio
