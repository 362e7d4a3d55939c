#include "audio/band_limited_step.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace audio {

namespace {

constexpr int halfWidthSamples = BandLimitedStep::leadSamples + 1; // the window's half-width
constexpr double kaiserBeta = 12.0; // with the cutoff: below -117 dB from 28 kHz

// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// The low-pass impulse response at u samples from its centre (zero outside the window).
double impulse(double u) {
    double ratio = u / halfWidthSamples;
    if (ratio <= -1.0 || ratio >= 1.0)
        return 0.0;
    static const double windowPeak = besselI0(kaiserBeta); // the window's value at its centre
    double window = besselI0(kaiserBeta * std::sqrt(1.0 - ratio * ratio)) / windowPeak;
    double x = 2.0 * BandLimitedStep::cutoffRatio * u;
    double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    return 2.0 * BandLimitedStep::cutoffRatio * sinc * window;
}

} // namespace

BandLimitedStep::BandLimitedStep() {
    // The step (integral of the impulse) on a grid of 1/phases sample across the window, by
    // Simpson's rule, normalised to end at exactly 1.
    constexpr int gridPoints = 2 * halfWidthSamples * phases;
    std::vector<double> step(gridPoints + 1, 0.0);
    const double spacing = 1.0 / phases;
    double left = impulse(-halfWidthSamples);
    for (int m = 0; m < gridPoints; ++m) {
        double at = -halfWidthSamples + m * spacing;
        double right = impulse(at + spacing);
        step[m + 1] = step[m] + (left + 4.0 * impulse(at + spacing / 2) + right) * spacing / 6.0;
        left = right;
    }
    const double total = step[gridPoints];
    auto stepAt = [&](int m) {
        if (m <= 0)
            return 0.0;
        if (m >= gridPoints)
            return 1.0;
        return step[m] / total;
    };
    // Phase q puts the step's centre q/phases after sample leadSamples; delta j is the rise of
    // the step from sample j-1 to sample j.
    for (int q = 0; q <= phases; ++q)
        for (int j = 0; j < taps; ++j)
            table_[q][j] =
                static_cast<float>(stepAt((j + 1) * phases - q) - stepAt(j * phases - q));
}

const BandLimitedStep& BandLimitedStep::instance() {
    static const BandLimitedStep table;
    return table;
}

// Wider vectors where the processor has them; the same sums in every version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void BandLimitedStep::add(float* __restrict deltas, double fraction, float height) const {
    double position = fraction * phases;
    int phase = static_cast<int>(position);
    if (phase >= phases)
        phase = phases - 1;
    float weight = static_cast<float>(position - phase);
    const float* __restrict before = table_[phase].data();
    const float* __restrict after = table_[phase + 1].data();
    const float heightBefore = height * (1.0f - weight);
    const float heightAfter = height * weight;
    for (int j = 0; j < taps; ++j)
        deltas[j] += heightBefore * before[j] + heightAfter * after[j];
}

} // namespace audio
