/*
 * Scores how alike two row-major images are by sliding an 8 x 8 window in steps of 4 and averaging
 * a per-window index built from means, variances and covariance. Identical images score 1.
 */
#include "compose/photo_guide.h"

namespace compose {

double structuralSimilarity(const std::vector<float>& a, const std::vector<float>& b, int width,
                            int height) {
    constexpr int window = 8;
    constexpr int stride = 4;
    // Sized for values from 0 to 1; they keep the quotient finite where both windows are black or
    // flat.
    constexpr double c1 = 0.01 * 0.01, c2 = 0.03 * 0.03;
    double total = 0;
    int windows = 0;
    for (int top = 0; top + window <= height; top += stride)
        for (int left = 0; left + window <= width; left += stride) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int y = top; y < top + window; ++y)
                for (int x = left; x < left + window; ++x) {
                    const double va = a[std::size_t(y) * width + x];
                    const double vb = b[std::size_t(y) * width + x];
                    sa += va;
                    sb += vb;
                    saa += va * va;
                    sbb += vb * vb;
                    sab += va * vb;
                }
            const double count = window * window;
            const double ma = sa / count, mb = sb / count;
            const double va = saa / count - ma * ma, vb = sbb / count - mb * mb;
            const double cov = sab / count - ma * mb;
            total +=
                (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    // An image under 8 pixels wide or high holds no window and counts as fully alike.
    return windows ? total / windows : 1;
}

} // namespace compose
