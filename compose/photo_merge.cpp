#include "compose/photo_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The steps that touch position i if it held value.
int localSteps(const std::vector<int>& v, int i, int value) {
    const int before = i > 0 ? v[i - 1] : 0;
    int sum = std::abs(value - before);
    if (i + 1 < static_cast<int>(v.size()))
        sum += std::abs(v[i + 1] - value);
    return sum;
}

// Moves coloured values until the step sum is units exactly, each move the one that changes
// it most towards units (the nearer the photo's colour on a tie); false when none helps.
bool repair(std::vector<int>& v, const std::vector<int>& target, int units, int top) {
    int residue = units - stepSum(v);
    for (int round = 0; residue != 0 && round < 2000; ++round) {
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
                if (bestI < 0 || cost < bestCost ||
                    (cost == bestCost && std::abs(delta) > std::abs(bestDelta))) {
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

// Colours for the coloured pixels whose step sum is units: the photo's colours, flattened
// (a pixel taking its neighbour's colour along the walk, then whole runs a lower colour)
// while the sum is too large, then moved one by one until it is exact.
bool fitColours(const std::vector<int>& target, const std::vector<bool>& coloured, int units,
                int top, std::vector<int>& v) {
    const int n = static_cast<int>(target.size());
    v.assign(n, 0);
    for (int i = 0; i < n; ++i)
        if (coloured[i])
            v[i] = target[i];
    for (int round = 0; round < 8 * n + 4 * top && stepSum(v) > units; ++round) {
        int bestI = -1, bestValue = 0, bestGain = 0;
        for (int i = 0; i < n; ++i) {
            if (!v[i])
                continue;
            for (int j : {i - 1, i + 1}) {
                if (j < 0 || j >= n || !v[j] || v[j] == v[i])
                    continue;
                const int gain = localSteps(v, i, v[i]) - localSteps(v, i, v[j]);
                if (gain > bestGain) {
                    bestI = i;
                    bestValue = v[j];
                    bestGain = gain;
                }
            }
        }
        if (bestI < 0) {
            // Every run is one colour: the dearest run one colour lower.
            int dearest = -1;
            for (int i = 0; i < n; ++i)
                if (v[i] > 1 && (i == 0 || v[i - 1] != v[i]) && (dearest < 0 || v[i] > v[dearest]))
                    dearest = i;
            if (dearest < 0)
                break;
            const int colour = v[dearest];
            for (int i = dearest; i < n && v[i] == colour; ++i)
                v[i] = colour - 1;
            continue;
        }
        v[bestI] = bestValue;
    }
    return repair(v, target, units, top);
}

// One colour: the step sum is twice the runs that end on a 0 plus one for a run that ends the
// walk. Runs are joined across their narrowest gap or split at their dimmest pixel, taking or
// giving pixels at the dimmest run ends, until the count is right.
bool fitRuns(std::vector<bool>& coloured, int units, const std::vector<float>& score) {
    const int n = static_cast<int>(coloured.size());
    const bool endColoured = units % 2 == 1;
    const int runsWanted = units / 2 + (endColoured ? 1 : 0);
    auto runs = [&] {
        int count = 0;
        for (int i = 0; i < n; ++i)
            count += coloured[i] && (i == 0 || !coloured[i - 1]);
        return count;
    };
    // The dimmest pixel whose change keeps the run count (an end of a run of 2 or more to
    // take, a pixel beside a run but touching no other to give); -1 for none.
    auto dimmestEnd = [&](bool take) {
        int best = -1;
        for (int i = 0; i < n; ++i) {
            if (coloured[i] != take || (i == n - 1 && take == endColoured))
                continue;
            const bool left = i > 0 && coloured[i - 1];
            const bool right = i + 1 < n && coloured[i + 1];
            if (left == right) // a run split or joined, made or removed
                continue;
            if (best < 0 || (take ? score[i] < score[best] : score[i] > score[best]))
                best = i;
        }
        return best;
    };
    if (coloured[n - 1] != endColoured) {
        // The walk's last pixel as the sum's parity needs it, and one pixel back elsewhere.
        coloured[n - 1] = endColoured;
        const int swap = dimmestEnd(endColoured);
        if (swap < 0)
            return false;
        coloured[swap] = !endColoured;
    }
    for (int round = 0; round < 4 * n; ++round) {
        const int have = runs();
        if (have == runsWanted)
            return true;
        if (have > runsWanted) {
            // Join across the narrowest gap, then give back as many pixels.
            int gapStart = -1, gapLength = n + 1;
            for (int i = 1; i < n; ++i)
                if (!coloured[i] && coloured[i - 1]) {
                    int j = i;
                    while (j < n && !coloured[j])
                        ++j;
                    if (j < n && j - i < gapLength) {
                        gapStart = i;
                        gapLength = j - i;
                    }
                }
            if (gapStart < 0)
                return false;
            for (int i = gapStart; i < gapStart + gapLength; ++i)
                coloured[i] = true;
            for (int i = 0; i < gapLength; ++i) {
                const int take = dimmestEnd(true);
                if (take < 0)
                    return false;
                coloured[take] = false;
            }
        } else {
            // Split the run at its dimmest inner pixel and give that pixel to a run's side.
            int split = -1;
            for (int i = 1; i + 1 < n; ++i)
                if (coloured[i] && coloured[i - 1] && coloured[i + 1] &&
                    (split < 0 || score[i] < score[split]))
                    split = i;
            if (split < 0)
                return false;
            coloured[split] = false;
            const int give = dimmestEnd(false);
            if (give < 0)
                return false;
            coloured[give] = true;
        }
    }
    return false;
}

// The k pixels of greatest score along the walk in at most (or, exact, just) runs runs of
// coloured pixels; lastColoured -1 leaves the walk's last pixel free, 0 or 1 fixes it. Empty
// when no such choice exists.
std::vector<bool> bestRuns(const std::vector<float>& score, int k, int runs, bool exact,
                           int lastColoured) {
    const int n = static_cast<int>(score.size());
    constexpr float none = -1e30f;
    auto at = [&](int c, int r, int s) { return (c * (runs + 1) + r) * 2 + s; };
    const std::size_t states = std::size_t(k + 1) * (runs + 1) * 2;
    std::vector<float> value(states, none), next(states, none);
    std::vector<std::uint8_t> from(std::size_t(n) * states, 0); // the state's previous s
    value[at(0, 0, 0)] = 0;
    for (int i = 0; i < n; ++i) {
        std::fill(next.begin(), next.end(), none);
        std::uint8_t* came = from.data() + std::size_t(i) * states;
        for (int c = 0; c <= k; ++c)
            for (int r = 0; r <= runs; ++r)
                for (int s = 0; s < 2; ++s) {
                    const float here = value[at(c, r, s)];
                    if (here == none)
                        continue;
                    // Left 0.
                    if (here > next[at(c, r, 0)]) {
                        next[at(c, r, 0)] = here;
                        came[at(c, r, 0)] = static_cast<std::uint8_t>(s);
                    }
                    // Coloured: a new run after a 0.
                    const int r2 = r + (s == 0);
                    if (c < k && r2 <= runs && here + score[i] > next[at(c + 1, r2, 1)]) {
                        next[at(c + 1, r2, 1)] = here + score[i];
                        came[at(c + 1, r2, 1)] = static_cast<std::uint8_t>(s);
                    }
                }
        value.swap(next);
    }
    int bestR = -1, bestS = 0;
    for (int r = exact ? runs : 0; r <= runs; ++r)
        for (int s = 0; s < 2; ++s)
            if ((lastColoured < 0 || s == lastColoured) && value[at(k, r, s)] != none &&
                (bestR < 0 || value[at(k, r, s)] > value[at(k, bestR, bestS)])) {
                bestR = r;
                bestS = s;
            }
    if (bestR < 0)
        return {};
    std::vector<bool> coloured(n, false);
    int c = k, r = bestR, s = bestS;
    for (int i = n - 1; i >= 0; --i) {
        const int previous = from[std::size_t(i) * states + at(c, r, s)];
        if (s == 1) {
            coloured[i] = true;
            --c;
            r -= previous == 0;
        }
        s = previous;
    }
    return coloured;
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

    // The lightest k pixels.
    std::vector<bool> coloured(n, false);
    for (int i = 0; i < k; ++i)
        coloured[order[i]] = true;

    std::vector<int> v;
    bool done = false;
    if (top == 1) {
        // One colour: the step sum fixes the runs and whether the walk ends coloured; the
        // lightest pixels in just those runs, else runs joined and split from the lightest.
        const int endColoured = units % 2;
        std::vector<bool> best = bestRuns(score, k, units / 2 + endColoured, true, endColoured);
        if (!best.empty())
            coloured = best;
        done = !best.empty() || fitRuns(coloured, units, score);
        v.assign(n, 0);
        for (int i = 0; i < n; ++i)
            v[i] = coloured[i] ? 1 : 0;
    } else {
        // The lightest k pixels, and the lightest in a few runs (each run costs steps, and
        // steps left over keep the photo's colours): of these the one whose colours show the
        // photo's lightness best. An odd sum needs the walk's last pixel coloured (a walk
        // that ends on 0 has an even step sum).
        if (units % 2 == 1 && !coloured[n - 1]) {
            coloured[order[k - 1]] = false;
            coloured[n - 1] = true;
        }
        std::vector<std::vector<bool>> choices = {coloured};
        for (int runs : {1, 3, 8})
            if (auto choice = bestRuns(score, k, runs, false, units % 2 == 1 ? 1 : -1);
                !choice.empty())
                choices.push_back(std::move(choice));
        double bestError = 0;
        for (const auto& choice : choices) {
            std::vector<int> fitted;
            if (!fitColours(target, choice, units, top, fitted))
                continue;
            double error = 0;
            for (int i = 0; i < n; ++i) {
                const int colour = fitted[i] * ladder.unit;
                const float shown = colour < static_cast<int>(photo.colourLightness.size())
                                        ? photo.colourLightness[colour]
                                        : 0.0f;
                const float wanted = walk[i] < 0 ? 0.0f : photo.lightness[walk[i]];
                error += (shown - wanted) * (shown - wanted);
            }
            if (!done || error < bestError) {
                done = true;
                bestError = error;
                v = std::move(fitted);
            }
        }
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
