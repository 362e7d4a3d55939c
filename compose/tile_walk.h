#pragma once
// Folder compose/: the composer's design of pictures that the program plays as a chosen
// melody. No file system: bytes and pixels in, a picture file and its key script out.
//
// The tiles of a screen in the order the scanner plays them, and the pixels of each tile in
// the order its serpentine walk visits them, for the walk the answers choose.

#include <string>
#include <vector>

namespace compose {

// The four answers that fix the walk: start row (B bottom, A top), start column (D right,
// S left), tile height (A 10 rows, L 5 rows), strips (R rows, C columns).
struct WalkAnswers {
    char verticalStart = 'A';
    char horizontalStart = 'S';
    char tileHeight = 'L';
    char scanOrder = 'R';
};

class TileWalk {
  public:
    TileWalk(int screenWidth, int screenHeight, WalkAnswers answers);

    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    int tileRows() const { return tileRows_; }
    int tilePixels() const { return 8 * tileRows_; }
    int tileCount() const { return static_cast<int>(pixels_.size()) / tilePixels(); }
    int tilesPerStrip() const { return tilesPerStrip_; }
    // True for the last tile of a strip, after which the scanner plays the strip's rest.
    bool endsStrip(int tile) const { return (tile + 1) % tilesPerStrip_ == 0; }
    // The screen index (y * width + x) of the tile's pixels in walk order; -1 off the screen.
    const int* walk(int tile) const { return pixels_.data() + tile * tilePixels(); }

  private:
    int width_;
    int height_;
    int tileRows_;
    int tilesPerStrip_ = 1;
    std::vector<int> pixels_;
};

} // namespace compose
