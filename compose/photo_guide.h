#pragma once
// A photo as the composer follows it on a mode's screen: each pixel's lightness (OKLab, 0
// black to 1 white), the colour number that shows it best (dithered among the colours a
// picture file can hold) and the nearest colour that is not 0.

#include <vector>

namespace compose {

struct PhotoGuide {
    int width = 0;
    int height = 0;
    std::vector<float> lightness;
    std::vector<int> desired;
    std::vector<int> nonZero;
    std::vector<float> colourLightness; // of each colour number as the screen shows it
    bool empty() const { return lightness.empty(); }
};

// Mean structural similarity (SSIM) of two lightness pictures of one size, over windows of
// 8 x 8 pixels every 4: 1 for the same picture, near 0 for unrelated ones.
double structuralSimilarity(const std::vector<float>& a, const std::vector<float>& b, int width,
                            int height);

} // namespace compose
