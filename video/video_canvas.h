#pragma once
// Folder video/: what it may include is in the table of docs/layout.md.
// The picture of one video frame: the emulated screen placed at its 4:3 shape by the window's
// fitting code, nearest neighbour, on black, with the window's frame around the tile being
// played when asked. It keeps the last frame, so that each new one says what changed.

#include "video/video_encoder.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace video {

// A rectangle of emulated screen pixels (a tile), top-left corner and size; it may reach past
// the screen's edge, as the scan does.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenArea&) const = default;
};

class VideoCanvas {
  public:
    VideoCanvas(int width, int height);

    // Draws the screen (screenWidth x screenHeight RGBA pixels, 0xAABBGGRR) with the frame
    // around `tile` when there is one; returns the frame pixels that may differ from the frame
    // drawn before (everything, the first time and when the screen's size changed).
    PixelRect draw(const std::vector<std::uint32_t>& screen, int screenWidth, int screenHeight,
                   const std::optional<ScreenArea>& tile);

    const std::uint32_t* pixels() const { return pixels_.data(); }
    int width() const { return width_; }
    int height() const { return height_; }
    // Where the screen is in the frame (valid after a draw).
    int placeX() const { return placeX_; }
    int placeY() const { return placeY_; }
    // The frame column and row where the screen pixel column x and row y begin (x from 0 to
    // screenWidth: the screen's right edge is edgeX(screenWidth)).
    int edgeX(int x) const { return edgesX_[static_cast<std::size_t>(x)]; }
    int edgeY(int y) const { return edgesY_[static_cast<std::size_t>(y)]; }

  private:
    void place(int screenWidth, int screenHeight);
    // Copies the screen's pixels into the frame pixels of area (inside the screen's place).
    void copyScreen(const std::vector<std::uint32_t>& screen, const PixelRect& area);
    // The outline drawn around a tile, and its bounds (clipped to the screen's place).
    PixelRect drawOutline(const ScreenArea& tile);

    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    std::vector<std::uint32_t> screen_; // the screen drawn last
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int placeX_ = 0;
    int placeY_ = 0;
    int placeWidth_ = 0;
    int placeHeight_ = 0;
    std::vector<int> edgesX_;  // per screen column and the right edge
    std::vector<int> edgesY_;  // per screen row and the bottom edge
    std::vector<int> sourceX_; // per frame column of the place: the screen column shown
    std::vector<int> sourceY_; // per frame row of the place: the screen row shown
    PixelRect outline_;        // the tile's outline drawn last
};

} // namespace video
