/*
 * Keeps one frame in memory and updates it from successive emulated screens, reporting the
 * rectangle that changed. A new screen size makes draw() rebuild the placement tables, blacken the
 * frame and copy everything; otherwise it compares the screen with the stored one and copies the
 * bounds of the differences. The outline is painted last, over the screen's pixels, so its bounds
 * are remembered and that area is restored from the screen on the next draw. The tables must be
 * built before copyScreen() or drawOutline() use them, which draw() ensures.
 */
#include "video/video_canvas.h"

#include "host/common/screen_scaling.h"

#include <algorithm>

namespace video {

namespace {

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t magenta = 0xFFFF00FF;

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    int left = std::max(a.x, b.x);
    int top = std::max(a.y, b.y);
    int right = std::min(a.x + a.width, b.x + b.width);
    int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

} // namespace

VideoCanvas::VideoCanvas(int width, int height)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), black) {}

void VideoCanvas::place(int screenWidth, int screenHeight) {
    hostio::ScreenRect r = hostio::fitScreen(screenWidth, screenHeight, width_, height_);
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    placeX_ = r.x;
    placeY_ = r.y;
    placeWidth_ = r.width;
    placeHeight_ = r.height;
    // The same edges as the window draws: screen pixel x covers the frame columns from
    // edge(x) up to edge(x + 1).
    edgesX_.resize(static_cast<std::size_t>(screenWidth) + 1);
    // The product is taken in 64 bits and rounded down. With a place 960 wide at x 160 and a
    // 320-column screen, the edges are 160, 163, 166 and so on to 1120, so neighbours meet without
    // gap or overlap.
    for (int x = 0; x <= screenWidth; ++x)
        edgesX_[static_cast<std::size_t>(x)] =
            r.x + static_cast<int>(static_cast<long long>(x) * r.width / screenWidth);
    edgesY_.resize(static_cast<std::size_t>(screenHeight) + 1);
    for (int y = 0; y <= screenHeight; ++y)
        edgesY_[static_cast<std::size_t>(y)] =
            r.y + static_cast<int>(static_cast<long long>(y) * r.height / screenHeight);
    sourceX_.assign(static_cast<std::size_t>(r.width), 0);
    // The edges are inverted here: each frame column gets the screen column that covers it. When
    // the place is smaller than the screen, some screen columns have equal edges and are shown
    // nowhere.
    for (int x = 0; x < screenWidth; ++x)
        for (int c = edgeX(x); c < edgeX(x + 1); ++c)
            sourceX_[static_cast<std::size_t>(c - r.x)] = x;
    sourceY_.assign(static_cast<std::size_t>(r.height), 0);
    for (int y = 0; y < screenHeight; ++y)
        for (int c = edgeY(y); c < edgeY(y + 1); ++c)
            sourceY_[static_cast<std::size_t>(c - r.y)] = y;
}

// The area is in frame coordinates and must lie inside the place, because the source tables are
// indexed from the place's corner without a check.
void VideoCanvas::copyScreen(const std::vector<std::uint32_t>& screen, const PixelRect& area) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::uint32_t* from =
            screen.data() +
            static_cast<std::size_t>(sourceY_[static_cast<std::size_t>(y - placeY_)]) *
                static_cast<std::size_t>(screenWidth_);
        std::uint32_t* to = pixels_.data() + static_cast<std::size_t>(y) * width_;
        for (int x = area.x; x < area.x + area.width; ++x)
            to[x] = from[sourceX_[static_cast<std::size_t>(x - placeX_)]];
    }
}

PixelRect VideoCanvas::drawOutline(const ScreenArea& tile) {
    // Computed anew rather than read from the edge tables, since a tile may reach past the
    // screen's edge, where the tables have no entry.
    auto across = [&](int x) {
        return placeX_ + static_cast<int>(static_cast<long long>(x) * placeWidth_ / screenWidth_);
    };
    auto down = [&](int y) {
        return placeY_ + static_cast<int>(static_cast<long long>(y) * placeHeight_ / screenHeight_);
    };
    const int left = across(tile.x), right = across(tile.x + tile.width);
    const int top = down(tile.y), bottom = down(tile.y + tile.height);
    const PixelRect clip{placeX_, placeY_, placeWidth_, placeHeight_};
    // Two one-pixel lines just outside the tile, magenta over black, as the window draws.
    auto rectangle = [&](int x, int y, int w, int h, std::uint32_t colour) {
        auto fill = [&](const PixelRect& line) {
            PixelRect r = intersect(line, clip);
            for (int row = r.y; row < r.y + r.height; ++row)
                std::fill_n(pixels_.data() + static_cast<std::size_t>(row) * width_ + r.x, r.width,
                            colour);
        };
        fill({x, y, w, 1});
        fill({x, y + h - 1, w, 1});
        fill({x, y, 1, h});
        fill({x + w - 1, y, 1, h});
    };
    // For a tile covering frame columns 100 to 109, magenta falls on columns 98 and 111 and black
    // on 99 and 110; parts outside the place are clipped away.
    PixelRect outer{left - 2, top - 2, right - left + 4, bottom - top + 4};
    rectangle(outer.x, outer.y, outer.width, outer.height, magenta);
    rectangle(left - 1, top - 1, right - left + 2, bottom - top + 2, black);
    return intersect(outer, clip);
}

PixelRect VideoCanvas::draw(const std::vector<std::uint32_t>& screen, int screenWidth,
                            int screenHeight, const std::optional<ScreenArea>& tile) {
    const PixelRect whole{0, 0, width_, height_};
    // A screen without size or with too few pixels leaves the last frame, its outline and the
    // stored screen as they were.
    if (screenWidth <= 0 || screenHeight <= 0 ||
        screen.size() < static_cast<std::size_t>(screenWidth) * screenHeight)
        return {};
    PixelRect changed;
    if (screenWidth != screenWidth_ || screenHeight != screenHeight_ || screen_.empty()) {
        place(screenWidth, screenHeight);
        std::fill(pixels_.begin(), pixels_.end(), black);
        copyScreen(screen, {placeX_, placeY_, placeWidth_, placeHeight_});
        changed = whole;
    } else {
        // The bounds of the screen pixels that changed, then their frame pixels.
        int left = screenWidth, right = -1, top = screenHeight, bottom = -1;
        for (int y = 0; y < screenHeight; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * screenWidth;
            for (int x = 0; x < screenWidth; ++x)
                if (screen[row + x] != screen_[row + x]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        // right stays -1 when no pixel differs. It is inclusive, so the far edge is edgeX(right +
        // 1), which exists even for the last column.
        if (right >= 0)
            changed = {edgeX(left), edgeY(top), edgeX(right + 1) - edgeX(left),
                       edgeY(bottom + 1) - edgeY(top)};
        // The old outline's pixels are drawn again from the screen.
        changed = unite(changed, outline_);
        copyScreen(screen, changed);
    }
    // The screen is stored without the outline, so the comparison above cannot notice outline
    // pixels; outline_ carries their bounds to the next draw instead.
    screen_.assign(screen.begin(),
                   screen.begin() + static_cast<std::ptrdiff_t>(screenWidth) * screenHeight);
    outline_ = {};
    if (tile && tile->width > 0 && tile->height > 0) {
        outline_ = drawOutline(*tile);
        changed = unite(changed, outline_);
    }
    return changed;
}

} // namespace video
