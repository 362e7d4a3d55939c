#include "compose/tile_design.h"

#include "platform/base/numbers.h"
#include "platform/speaker/speaker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace compose {

using platform::Extended;

int requestedFrequency(int pitchMeasure) {
    const float base = static_cast<float>(std::exp2(Extended(-5.3333335f)) * Extended(130.813f));
    const float frequency =
        static_cast<float>(std::exp2(Extended(static_cast<float>(pitchMeasure)) / 12 + 5) * base);
    if (frequency >= 37 && frequency < 32767)
        return static_cast<int>(platform::roundHalfEven(frequency));
    return 32767;
}

double soundingFrequency(int pitchMeasure) {
    return platform::soundingFrequencyHz(requestedFrequency(pitchMeasure));
}

float tileTicks(int steps, const TileTiming& timing, float tempoFactor) {
    const Extended start = Extended(timing.widthFactor) * tempoFactor * timing.tilePixels / 8;
    const float measure = static_cast<float>(start + steps);
    return static_cast<float>((Extended(measure) - timing.tilePixels / 8.0L) * timing.widthFactor *
                              tempoFactor / 4);
}

double tileSeconds(int steps, const TileTiming& timing) {
    const float ticks = tileTicks(steps, timing);
    return ticks > 0 ? platform::toneLengthSeconds(ticks) : 0;
}

double stripRestSeconds(const TileTiming& timing) {
    return platform::toneLengthSeconds(
        static_cast<float>(Extended(timing.widthFactor) * timing.tilePixels / 8));
}

// A tile is laid out as m single pixels each followed by a 0 (a "spike" of colour a adds 2a)
// and a run of the remaining L = k - m pixels ending the walk (its first colour plus its
// steps: 1 to count + (L - 1)(count - 1)). Every sum the designer uses comes from one m.
//
// With one colour a run adds 2 (1 if it ends the walk) whatever its length: r runs each
// followed by a 0 and e = 0 or 1 ending the walk give 2r + e, with r + e <= k, r <= N - k.
StepSums::StepSums(int k, int n, int count) {
    if (count == 1) {
        for (int r = 0; r <= n - k; ++r)
            for (int e = 0; e <= 1; ++e)
                if (r + e >= 1 && r + e <= k) {
                    ranges_.push_back({2 * r + e, 2 * r + e, 1});
                    largest_ = std::max(largest_, 2 * r + e);
                }
        return;
    }
    for (int m = 0; m <= k; ++m) {
        const int run = k - m;
        if (2 * m + run > n || (run == 0 && m == 0))
            continue;
        Range range{};
        if (run == 0)
            range = {2 * m, 2 * m * count, 2};
        else if (count == 1)
            range = {2 * m + 1, 2 * m + 1, 1};
        else
            range = {2 * m + 1, 2 * m * count + count + (run - 1) * (count - 1), 1};
        ranges_.push_back(range);
        largest_ = std::max(largest_, range.high);
    }
}

bool StepSums::reachable(int units) const {
    for (const auto& r : ranges_)
        if (units >= r.low && units <= r.high && (units - r.low) % r.stride == 0)
            return true;
    return false;
}

int StepSums::nearest(int units, int least) const {
    int best = -1;
    auto consider = [&](int candidate) {
        if (candidate < least || !reachable(candidate))
            return;
        if (best < 0 || std::abs(candidate - units) < std::abs(best - units) ||
            (std::abs(candidate - units) == std::abs(best - units) && candidate > best))
            best = candidate;
    };
    for (const auto& r : ranges_) {
        const int clamped = std::clamp(units, r.low, r.high);
        const int below = r.low + (clamped - r.low) / r.stride * r.stride;
        consider(below);
        consider(below + r.stride);
        consider(r.low);
        consider(r.high);
    }
    if (best < 0) {
        // Nothing at or above least: the largest there is.
        for (const auto& r : ranges_)
            best = std::max(best, r.high);
    }
    return best;
}

std::vector<int> designTile(int k, int steps, int n, const ColourLadder& ladder) {
    std::vector<int> colours(n, 0);
    const int units = steps / ladder.unit;
    const int top = ladder.count;
    if (top == 1) {
        // r runs each followed by a 0 (all of length 1 but the last), then e pixels ending
        // the walk.
        const int e = units % 2;
        const int r = units / 2;
        if (r + e < 1 || r + e > k || r > n - k)
            return {};
        int at = 0;
        for (int i = 0; i < r; ++i) {
            const int length = i + 1 < r ? 1 : k - e - (r - 1);
            for (int j = 0; j < length; ++j)
                colours[at++] = ladder.unit;
            ++at; // the 0 after the run
        }
        if (e == 1) {
            const int length = r == 0 ? k : 1;
            for (int j = 0; j < length; ++j)
                colours[n - 1 - j] = ladder.unit;
        }
        return colours;
    }
    for (int m = 0; m <= k; ++m) {
        const int run = k - m;
        if (2 * m + run > n || (run == 0 && m == 0))
            continue;
        // The run's share e: it must leave an even remainder of 2m..2m top for the spikes.
        int e = 0;
        if (run > 0) {
            const int runMost = top + (run - 1) * (top - 1);
            e = std::min(runMost, units - 2 * m);
            if ((units - e) % 2 != 0)
                --e;
            if (e < 1 || (top == 1 && e != 1))
                continue;
        }
        const int spikeSum = units - e; // twice the spikes' colours
        if (spikeSum < 2 * m || spikeSum > 2 * m * top || spikeSum % 2 != 0)
            continue;
        int half = spikeSum / 2;
        for (int i = 0; i < m; ++i) {
            const int value = std::min(top, half - (m - 1 - i));
            colours[2 * i] = value * ladder.unit;
            half -= value;
        }
        if (run > 0) {
            int value = std::min(e, top);
            int left = e - value;
            colours[n - run] = value * ladder.unit;
            for (int i = n - run + 1; i < n; ++i) {
                const bool up = top - value >= value - 1;
                const int room = up ? top - value : value - 1;
                const int step = std::min(left, room);
                value += up ? step : -step;
                left -= step;
                colours[i] = value * ladder.unit;
            }
        }
        return colours;
    }
    return {};
}

TileMeasures measureTile(const int* colours, int count) {
    TileMeasures measures;
    int previous = 0;
    for (int i = 0; i < count; ++i) {
        measures.steps += std::abs(colours[i] - previous);
        measures.pitchMeasure += colours[i] != 0;
        previous = colours[i];
    }
    return measures;
}

} // namespace compose
