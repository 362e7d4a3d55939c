#include "compose/photo_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace compose {
namespace {

// Step sum in ladder units of values along a walk (0 before the first).
int stepSum(const std::vector<int>& v) {
    int sum = 0, previous = 0;
    for (int value : v) {
        sum += std::abs(value - previous);
        previous = value;
    }
    return sum;
}

// The steps that touch position i.
int localSteps(const std::vector<int>& v, int i, int value) {
    const int before = i > 0 ? v[i - 1] : 0;
    int sum = std::abs(value - before);
    if (i + 1 < static_cast<int>(v.size()))
        sum += std::abs(v[i + 1] - value);
    return sum;
}

// Moves coloured values one at a time until the step sum is units exactly; false when no
// move brings it nearer.
bool repair(std::vector<int>& v, const std::vector<int>& target, int units, int top) {
    int residue = units - stepSum(v);
    for (int round = 0; residue != 0 && round < 400; ++round) {
        int bestI = -1, bestValue = 0, bestDelta = 0, bestCost = 0;
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
            if (v[i] == 0)
                continue;
            const int old = localSteps(v, i, v[i]);
            const int size = std::max(1, std::abs(residue) / 2);
            for (int move : {size, -size, 1, -1}) {
                const int value = v[i] + move;
                if (value < 1 || value > top)
                    continue;
                const int delta = localSteps(v, i, value) - old;
                if (delta == 0 || (delta > 0) != (residue > 0) ||
                    std::abs(delta) > std::abs(residue))
                    continue;
                const int cost = std::abs(value - target[i]) - std::abs(v[i] - target[i]);
                if (bestI < 0 || std::abs(delta) > std::abs(bestDelta) ||
                    (std::abs(delta) == std::abs(bestDelta) && cost < bestCost)) {
                    bestI = i;
                    bestValue = value;
                    bestDelta = delta;
                    bestCost = cost;
                }
            }
        }
        if (bestI < 0)
            return false;
        v[bestI] = bestValue;
        residue -= bestDelta;
    }
    return residue == 0;
}

// Values between all 1 (at t = 0) and the photo's (t = 1), and past it up to the extremes.
std::vector<int> blend(const std::vector<int>& target, const std::vector<bool>& coloured, double t,
                       int top) {
    std::vector<int> v(target.size(), 0);
    for (std::size_t i = 0; i < v.size(); ++i)
        if (coloured[i])
            v[i] = std::clamp(static_cast<int>(std::lround(1 + t * (target[i] - 1))), 1, top);
    return v;
}

bool fit(const std::vector<int>& target, const std::vector<bool>& coloured, int units, int top,
         std::vector<int>& v) {
    if (stepSum(blend(target, coloured, 0, top)) > units)
        return false;
    double low = 0, high = 1;
    if (stepSum(blend(target, coloured, 1, top)) <= units)
        low = high = 1;
    while (stepSum(blend(target, coloured, high, top)) <= units && high < 64)
        high *= 2;
    for (int i = 0; i < 24 && high > low; ++i) {
        const double mid = (low + high) / 2;
        (stepSum(blend(target, coloured, mid, top)) <= units ? low : high) = mid;
    }
    v = blend(target, coloured, low, top);
    return repair(v, target, units, top);
}

} // namespace

bool mergeTile(const int* walk, int n, int k, int steps, const ColourLadder& ladder,
               const PhotoGuide& photo, std::vector<int>& colours) {
    if (k < 1 || k > n || steps % ladder.unit != 0)
        return false;
    const int units = steps / ladder.unit;
    const int top = ladder.count;
    std::vector<float> score(n, 0);
    std::vector<int> target(n, 1);
    for (int i = 0; i < n; ++i) {
        if (walk[i] < 0)
            continue;
        const auto at = static_cast<std::size_t>(walk[i]);
        score[i] = photo.lightness[at] + (photo.desired[at] != 0 ? 1.0f : 0.0f);
        target[i] = std::clamp(photo.nonZero[at] / ladder.unit, 1, top);
    }
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return score[a] > score[b]; });

    // The lightest k pixels; an odd sum needs the walk's last pixel coloured (a walk that ends
    // on 0 has an even step sum).
    std::vector<bool> coloured(n, false);
    for (int i = 0; i < k; ++i)
        coloured[order[i]] = true;
    if (units % 2 == 1 && !coloured[n - 1]) {
        coloured[order[k - 1]] = false;
        coloured[n - 1] = true;
    }
    std::vector<int> v;
    bool done = fit(target, coloured, units, top, v);
    if (!done) {
        // Fewer runs: the k walk pixels in a row that are lightest together (ending the walk
        // for an odd sum).
        int bestStart = n - k;
        if (units % 2 == 0) {
            float best = -1;
            for (int start = 0; start + k <= n; ++start) {
                float sum = 0;
                for (int i = start; i < start + k; ++i)
                    sum += score[i];
                if (sum > best) {
                    best = sum;
                    bestStart = start;
                }
            }
        }
        std::fill(coloured.begin(), coloured.end(), false);
        for (int i = bestStart; i < bestStart + k; ++i)
            coloured[i] = true;
        done = fit(target, coloured, units, top, v);
    }
    if (!done)
        return false;
    colours.assign(n, 0);
    for (int i = 0; i < n; ++i)
        colours[i] = v[i] * ladder.unit;
    const TileMeasures measures = measureTile(colours.data(), n);
    return measures.pitchMeasure == k && measures.steps == steps;
}

} // namespace compose
