#include "picture/sample_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace picture {

namespace {

// The 16 colours of the PC's colour adapters. The picture is painted in them, crisp, with no
// blending: so its large areas stay one flat colour in every mode with these colours, and its
// colour numbers in the 256-colour mode stay small (short, calm notes), while the detail
// mixes many of them.
enum Ink : std::uint32_t {
    Black = 0xFF000000,
    Blue = 0xFFAA0000,
    Green = 0xFF00AA00,
    Cyan = 0xFFAAAA00,
    Red = 0xFF0000AA,
    Brown = 0xFF0055AA,
    LightGrey = 0xFFAAAAAA,
    DarkGrey = 0xFF555555,
    LightBlue = 0xFFFF5555,
    LightGreen = 0xFF55FF55,
    LightCyan = 0xFFFFFF55,
    LightRed = 0xFF5555FF,
    Yellow = 0xFF55FFFF,
    White = 0xFFFFFFFF,
};

// A fixed pseudo-random sequence (xorshift32), so the picture is the same on every run and
// every machine.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A whole number from low to high, both included.
    int between(int low, int high) { return low + int(next() % std::uint32_t(high - low + 1)); }
    bool chance(int percent) { return between(0, 99) < percent; }

  private:
    std::uint32_t state_;
};

// The scene is laid out on a 640x480 grid and drawn at any size: each pixel of the picture
// takes the colour of the shape under its centre, so every pixel is one of the inks, unblended.
class Canvas {
  public:
    Canvas(int width, int height) : image_{width, height, {}} {
        image_.pixels.assign(std::size_t(width) * height, Black);
    }

    void point(int x, int y, Ink ink) {
        int i = int(std::floor((x + 0.5) * image_.width / samplePictureWidth));
        int j = int(std::floor((y + 0.5) * image_.height / samplePictureHeight));
        set(i, j, ink);
    }

    // The grid points x0 <= x < x1, y0 <= y < y1.
    void rectangle(int x0, int y0, int x1, int y1, Ink ink) {
        fill(x0, y0, x1, y1, ink, [](double, double) { return true; });
    }

    void ellipse(int cx, int cy, int rx, int ry, Ink ink) {
        fill(cx - rx, cy - ry, cx + rx + 1, cy + ry + 1, ink, [=](double x, double y) {
            double dx = (x - cx) / rx;
            double dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1.0;
        });
    }

    // A triangle with a horizontal base from (left, baseY) to (right, baseY) and its apex at
    // (apexX, apexY) above it.
    void peak(int left, int right, int baseY, int apexX, int apexY, Ink ink) {
        const double span = baseY - apexY;
        fill(std::min(left, apexX), apexY, std::max(right, apexX) + 1, baseY, ink,
             [=](double x, double y) {
                 double along = (y - apexY) / span;
                 return x >= apexX + (left - apexX) * along &&
                        x < apexX + (right - apexX) * along + 1;
             });
    }

    // Every pixel of the grid box x0 <= x < x1, y0 <= y < y1 with colourAt(x, y) its colour.
    template <class ColourAt> void paint(int x0, int y0, int x1, int y1, ColourAt colourAt) {
        forEachPixel(x0, y0, x1, y1, [&](int i, int j, double x, double y) {
            set(i, j, colourAt(int(std::floor(x + 0.5)), int(std::floor(y + 0.5))));
        });
    }

    hostio::RgbaImage take() { return std::move(image_); }

  private:
    void set(int i, int j, Ink ink) {
        if (i >= 0 && j >= 0 && i < image_.width && j < image_.height)
            image_.pixels[std::size_t(j) * image_.width + i] = ink;
    }

    // Grid coordinates of a pixel's centre: pixel i of a 640-pixel row is at x = i.
    double gridX(int i) const { return (i + 0.5) * samplePictureWidth / image_.width - 0.5; }
    double gridY(int j) const { return (j + 0.5) * samplePictureHeight / image_.height - 0.5; }

    // Visits the pixels whose centres lie in the grid box x0 - 0.5 <= x < x1 - 0.5 (the
    // cells of the grid points x0..x1-1), and likewise for y.
    template <class Visit> void forEachPixel(int x0, int y0, int x1, int y1, Visit visit) {
        const double sx = double(image_.width) / samplePictureWidth;
        const double sy = double(image_.height) / samplePictureHeight;
        int i0 = std::max(int(std::floor(x0 * sx)) - 1, 0);
        int i1 = std::min(int(std::ceil(x1 * sx)) + 1, image_.width);
        int j0 = std::max(int(std::floor(y0 * sy)) - 1, 0);
        int j1 = std::min(int(std::ceil(y1 * sy)) + 1, image_.height);
        for (int j = j0; j < j1; ++j) {
            const double y = gridY(j);
            if (y < y0 - 0.5 || y >= y1 - 0.5)
                continue;
            for (int i = i0; i < i1; ++i) {
                const double x = gridX(i);
                if (x >= x0 - 0.5 && x < x1 - 0.5)
                    visit(i, j, x, y);
            }
        }
    }

    template <class Inside> void fill(int x0, int y0, int x1, int y1, Ink ink, Inside inside) {
        forEachPixel(x0, y0, x1, y1, [&](int i, int j, double x, double y) {
            if (inside(x, y))
                set(i, j, ink);
        });
    }

    hostio::RgbaImage image_;
};

constexpr int horizonY = 250; // where the town and the forest stand
constexpr int lakeTop = 256;
constexpr int lakeBottom = 340;
constexpr int furrowsBottom = 372;
constexpr int hedgeBottom = 382;

void paintSky(Canvas& canvas) {
    canvas.rectangle(0, 0, samplePictureWidth, 80, LightBlue);
    canvas.rectangle(0, 80, samplePictureWidth, horizonY, LightCyan);
    canvas.ellipse(500, 62, 28, 28, Yellow);
    // Clouds: a few bunches of white puffs.
    Random random(0x5EED0001);
    for (auto [cx, cy] : {std::pair{110, 46}, std::pair{300, 104}, std::pair{590, 128}}) {
        for (int puff = 0; puff < 7; ++puff) {
            // Drawn last argument first, the order in which the picture was first made.
            int ry = random.between(7, 12);
            int rx = random.between(14, 26);
            int dy = random.between(-6, 6);
            int dx = random.between(-40, 40);
            canvas.ellipse(cx + dx, cy + dy, rx, ry, White);
        }
    }
}

// Far hills along the horizon: a line through fixed random heights.
void paintHills(Canvas& canvas) {
    Random random(0x5EED0002);
    constexpr int step = 40;
    std::vector<int> heights;
    for (int x = 0; x <= samplePictureWidth + step; x += step)
        heights.push_back(random.between(168, 205));
    canvas.paint(0, 160, samplePictureWidth, horizonY, [&](int x, int y) {
        int i = std::clamp(x, 0, samplePictureWidth - 1) / step;
        int top = heights[i] + (heights[i + 1] - heights[i]) * (x % step) / step;
        return y >= top ? Cyan : LightCyan;
    });
}

void paintBuilding(Canvas& canvas, Random& random, int left, int width, int height) {
    static constexpr Ink walls[] = {LightGrey, DarkGrey, Brown, Red, White};
    Ink wall = walls[random.between(0, 4)];
    int top = horizonY - height;
    canvas.rectangle(left, top, left + width, horizonY, wall);
    // Black edges between the houses, as in a drawing.
    canvas.rectangle(left, top, left + 2, horizonY, Black);
    canvas.rectangle(left + width - 2, top, left + width, horizonY, Black);
    // A pitched roof on most houses, a flat one on the rest.
    if (random.chance(70))
        canvas.peak(left - 2, left + width + 1, top, left + width / 2, top - width / 2,
                    random.chance(60) ? Red : DarkGrey);
    for (int y = top + 4; y + 5 < horizonY - 3; y += 8)
        for (int x = left + 3; x + 3 < left + width - 2; x += 6)
            canvas.rectangle(x, y, x + 3, y + 4, random.chance(45) ? Yellow : Black);
    canvas.rectangle(left + width / 2 - 2, horizonY - 7, left + width / 2 + 2, horizonY, Black);
}

// The town: a back row of tall houses, a church, a front row of low ones.
void paintTown(Canvas& canvas) {
    Random random(0x5EED0003);
    for (int x = 4; x < 320;) {
        int width = random.between(16, 30);
        paintBuilding(canvas, random, x, width, random.between(50, 82));
        x += width + random.between(1, 4);
    }
    // The church: a tower with a spire and a clock.
    canvas.rectangle(176, 130, 196, horizonY, LightGrey);
    canvas.peak(174, 198, 130, 186, 92, Red);
    canvas.ellipse(186, 146, 5, 5, White);
    canvas.point(186, 143, Black);
    canvas.point(187, 146, Black);
    for (int x = 2; x < 326;) {
        int width = random.between(12, 22);
        paintBuilding(canvas, random, x, width, random.between(22, 40));
        x += width + random.between(2, 6);
    }
}

// The forest: many small firs, the farther ones first.
void paintForest(Canvas& canvas) {
    Random random(0x5EED0004);
    canvas.rectangle(322, 200, samplePictureWidth, horizonY, Black); // the dark wood behind
    for (int row = 0; row < 6; ++row) {
        int baseY = 214 + row * 7;
        for (int x = 322 + random.between(0, 8); x < samplePictureWidth + 10;
             x += random.between(7, 13)) {
            int halfWidth = random.between(5, 10);
            int height = random.between(24, 48);
            Ink leaves = random.chance(50) ? Green : (random.chance(60) ? LightGreen : DarkGrey);
            canvas.rectangle(x - 1, baseY - 4, x + 2, baseY + 2, Brown);
            canvas.peak(x - halfWidth, x + halfWidth, baseY - 3, x, baseY - 3 - height, leaves);
            // A lit edge on each fir.
            for (int k = 0; k < height / 6; ++k) {
                int up = random.between(0, height - 8);
                int across = random.between(-halfWidth / 2, halfWidth / 2);
                canvas.point(x + across, baseY - 6 - up, LightGreen);
            }
        }
    }
}

void paintLake(Canvas& canvas) {
    canvas.rectangle(0, horizonY, samplePictureWidth, lakeTop, Brown);
    canvas.rectangle(0, lakeTop, samplePictureWidth, lakeBottom, LightBlue);
    Random random(0x5EED0005);
    // Sparse ripples, and the sun's glitter below it.
    for (int ripple = 0; ripple < 26; ++ripple) {
        int x = random.between(0, samplePictureWidth - 40);
        int y = random.between(lakeTop + 4, lakeBottom - 4);
        Ink ink = random.chance(70) ? Blue : White;
        int length = random.between(12, 50);
        canvas.rectangle(x, y, x + length, y + 1, ink);
    }
    for (int y = lakeTop + 3; y < lakeBottom - 6; y += 4) {
        int halfWidth = random.between(6, 22);
        canvas.rectangle(500 - halfWidth, y, 500 + halfWidth, y + 1, Yellow);
    }
    // A sailing boat.
    canvas.peak(120, 160, 300, 138, 262, White);
    canvas.rectangle(138, 262, 140, 302, Brown);
    canvas.peak(112, 168, 308, 140, 300, Brown);
    canvas.rectangle(116, 300, 164, 306, Brown);
}

// Ploughed land: slanting furrows with dark grooves, then a hedge.
void paintFurrows(Canvas& canvas) {
    canvas.paint(0, lakeBottom, samplePictureWidth, furrowsBottom, [](int x, int y) {
        int stripe = ((x + (y - lakeBottom)) / 7) % 4;
        return stripe < 2 ? Brown : (stripe == 2 ? Yellow : Black);
    });
    Random random(0x5EED0006);
    canvas.rectangle(0, furrowsBottom, samplePictureWidth, hedgeBottom, Green);
    for (int x = 0; x < samplePictureWidth; x += random.between(4, 9)) {
        int ry = random.between(2, 4);
        int rx = random.between(3, 6);
        canvas.ellipse(x, furrowsBottom, rx, ry, Green);
    }
    for (int k = 0; k < 30; ++k) {
        Ink ink = random.chance(50) ? LightRed : Yellow;
        int y = random.between(furrowsBottom - 2, hedgeBottom - 1);
        int x = random.between(0, samplePictureWidth - 1);
        canvas.point(x, y, ink);
    }
}

void paintMeadow(Canvas& canvas) {
    canvas.rectangle(0, hedgeBottom, samplePictureWidth, samplePictureHeight, LightGreen);
    // A few flowers in one corner; the rest of the meadow stays one colour.
    Random random(0x5EED0007);
    for (int k = 0; k < 40; ++k) {
        int x = random.between(16, 120);
        int y = random.between(430, 470);
        Ink petals = random.chance(50) ? LightRed : (random.chance(50) ? Yellow : White);
        canvas.rectangle(x - 1, y, x + 2, y + 1, petals);
        canvas.rectangle(x, y - 1, x + 1, y + 2, petals);
    }
}

} // namespace

hostio::RgbaImage drawSamplePicture(int width, int height) {
    Canvas canvas(width, height);
    paintSky(canvas);
    paintHills(canvas);
    paintForest(canvas);
    paintTown(canvas);
    paintLake(canvas);
    paintFurrows(canvas);
    paintMeadow(canvas);
    return canvas.take();
}

} // namespace picture
