#include "compose/photo_melody.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace compose {
namespace {

// Each value's place among all, 0 (least) to 1 (most); equal values share one place.
std::vector<double> ranks(const std::vector<double>& values) {
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return values[a] < values[b]; });
    std::vector<double> rank(values.size(), 0);
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && values[order[j]] == values[order[i]])
            ++j;
        const double place = values.size() > 1 ? (i + j - 1) / 2.0 / (values.size() - 1) : 0.5;
        for (std::size_t m = i; m < j; ++m)
            rank[order[m]] = place;
        i = j;
    }
    return rank;
}

} // namespace

PhotoMelody::PhotoMelody(const PlanShape& shape, const PhotoGuide& photo,
                         PhotoMelodyChoices choices)
    : shape_(shape), choices_(std::move(choices)),
      shortest_(tileSeconds(leastTileSteps(shape), shape.timing)),
      rest_(stripRestSeconds(shape.timing)), longest_(shape.walk->tilePixels() + 1, 0) {
    const TileWalk& walk = *shape.walk;
    const int n = walk.tilePixels();
    for (int t = 0; t < walk.tileCount(); ++t) {
        const int* pixels = walk.walk(t);
        double sum = 0, sumSquares = 0;
        for (int i = 0; i < n; ++i) {
            const double l = pixels[i] < 0 ? 0 : photo.lightness[pixels[i]];
            sum += l;
            sumSquares += l * l;
        }
        const double mean = sum / n;
        brightness_.push_back(mean);
        detail_.push_back(std::sqrt(std::max(0.0, sumSquares / n - mean * mean)));
    }
    if (!brightness_.empty()) {
        const auto [darkest, lightest] =
            std::minmax_element(brightness_.begin(), brightness_.end());
        const double low = *darkest, spread = std::max(1e-6, *lightest - *darkest);
        for (double& b : brightness_)
            b = (b - low) / spread;
    }
    detail_ = ranks(detail_);
}

double PhotoMelody::longestTile(int k) const {
    if (longest_[k] == 0)
        longest_[k] =
            tileSeconds(StepSums(k, shape_.walk->tilePixels(), shape_.ladder.count).largest() *
                            shape_.ladder.unit,
                        shape_.timing);
    return longest_[k];
}

PlanNote PhotoMelody::noteAt(int tile) const {
    const auto count = static_cast<int>(choices_.notes.size());
    const int step =
        std::clamp(static_cast<int>(std::lround(brightness_[tile] * (count - 1))), 0, count - 1);
    const auto lengths = static_cast<int>(choices_.lengths.size());
    const int length = std::clamp(static_cast<int>((1 - detail_[tile]) * lengths), 0, lengths - 1);
    const int note = choices_.notes[step];
    const double beat = 60.0 / choices_.beatsPerMinute;

    const double longest = longestTile(pitchMeasureOfNote(note));
    const int perStrip = shape_.walk->tilesPerStrip();
    const int toStripEnd = perStrip - 1 - tile % perStrip;
    auto fits = [&](double seconds) {
        const int tiles = std::max(1, static_cast<int>(std::ceil(seconds / longest - 1e-9)));
        if (tiles * shortest_ > seconds + noteLengthTolerance)
            return false; // between what one tile and two can last
        return tiles - 1 < toStripEnd ||
               seconds - rest_ >= (toStripEnd + 1) * shortest_ + noteLengthTolerance;
    };
    for (int longer = length; longer < lengths; ++longer)
        if (fits(choices_.lengths[longer] * beat))
            return {note, choices_.lengths[longer] * beat};
    return {note, choices_.lengths[length] * beat};
}

} // namespace compose
