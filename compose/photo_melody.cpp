#include "compose/photo_melody.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace compose {
namespace {

// Bars of 4 beats, counted in 48ths of a beat: halves, quarters, eighths, sixteenths and
// triplets are whole units.
constexpr int unitsPerBeat = 48;
constexpr int beatsPerBar = 4;
// The bars of a phrase inside a strip, the last closing on a note of the tonic's chord.
constexpr int barsPerPhrase = 4;
// How far along the strip, on each side, the brightness is averaged into the register, so
// that the contour follows the picture's shapes and not its grain.
constexpr int registerReach = 1;
// How far from its register the melody turns back in a figure, in notes of the scale.
constexpr int figureReach = 2;
// The least and the farthest the melody leaps at once, in notes of the scale (a fourth and
// an octave in a 7-note scale).
constexpr int leastLeap = 3;
constexpr int longestLeap = 7;

int sign(int v) {
    return v < 0 ? -1 : 1;
}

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
      rest_(stripRestSeconds(shape.timing)), longest_(shape.walk->tilePixels() + 1, 0),
      reach_(shape.walk->tilePixels() + 1) {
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

    // The grid in units; a length off the units leaves the bars free.
    barUnits_ = unitsPerBeat * beatsPerBar;
    for (double beats : choices_.lengths) {
        const double units = beats * unitsPerBeat;
        const long whole = std::lround(units);
        units_.push_back(whole > 0 && std::abs(units - whole) < 1e-6 ? static_cast<int>(whole) : 0);
        if (units_.back() == 0)
            barUnits_ = 0;
    }
    if (barUnits_ == 0)
        return;
    // The closing lengths: those that hold the strip's rest after a tile, a beat or longer
    // where the grid has such.
    const double beat = 60.0 / choices_.beatsPerMinute;
    std::vector<int> closing;
    for (bool wholeBeats : {true, false}) {
        for (std::size_t i = 0; i < units_.size(); ++i)
            if (choices_.lengths[i] * beat >= rest_ + shortest_ + noteLengthTolerance &&
                (!wholeBeats || choices_.lengths[i] >= 1))
                closing.push_back(units_[i]);
        if (!closing.empty())
            break;
    }
    const int perStrip = walk.tilesPerStrip();
    reachable_.assign(perStrip, std::vector<char>(barUnits_, 0));
    for (int p = 0; p < barUnits_; ++p)
        for (int c : closing)
            reachable_[0][p] |= (p + c) % barUnits_ == 0;
    for (int r = 1; r < perStrip; ++r)
        for (int p = 0; p < barUnits_; ++p)
            for (int u : units_)
                reachable_[r][p] |= reachable_[r - 1][(p + u) % barUnits_];
}

double PhotoMelody::longestTile(int k) const {
    if (longest_[k] == 0)
        longest_[k] = tileSeconds(reachOf(k).largest() * shape_.ladder.unit, shape_.timing);
    return longest_[k];
}

const StepSums& PhotoMelody::reachOf(int k) const {
    if (!reach_[k])
        reach_[k] = std::make_unique<StepSums>(k, shape_.walk->tilePixels(), shape_.ladder.count);
    return *reach_[k];
}

// As the plan lays it away from a strip's end: the fewest tiles whose longest reach the
// length, two where one reaches it but cannot play it within the tolerance.
int PhotoMelody::tilesFor(double seconds, int note) const {
    const int k = pitchMeasureOfNote(note);
    const int tiles = std::max(1, static_cast<int>(std::ceil(seconds / longestTile(k) - 1e-9)));
    if (tiles == 1 && seconds >= 2 * shortest_ + noteLengthTolerance &&
        !oneTileLasts(shape_, reachOf(k), seconds, noteLengthTolerance))
        return 2;
    return tiles;
}

// Whether a note can last this long from a tile: its tiles no shorter than they can be and,
// if it reaches the strip's end, room in it for the strip's rest.
bool PhotoMelody::fitsStripEnd(double seconds, int note, int toStripEnd) const {
    const int tiles = tilesFor(seconds, note);
    if (tiles * shortest_ > seconds + noteLengthTolerance)
        return false; // between what one tile and two can last
    if (tiles - 1 < toStripEnd)
        return true;
    if (seconds - rest_ < (toStripEnd + 1) * shortest_ + noteLengthTolerance)
        return false;
    // On the strip's last tile alone, that tile is to play all but the rest.
    return toStripEnd > 0 || oneTileLasts(shape_, reachOf(pitchMeasureOfNote(note)),
                                          seconds - rest_, noteLengthTolerance);
}

int PhotoMelody::registerAt(int tile) const {
    const int perStrip = shape_.walk->tilesPerStrip();
    const int stripStart = tile - tile % perStrip;
    const int from = std::max(stripStart, tile - registerReach);
    const int to = std::min({stripStart + perStrip - 1, tile + registerReach,
                             static_cast<int>(brightness_.size()) - 1});
    double sum = 0;
    for (int t = from; t <= to; ++t)
        sum += brightness_[t];
    const auto count = static_cast<int>(choices_.notes.size());
    return std::clamp(static_cast<int>(std::lround(sum / (to - from + 1) * (count - 1))), 0,
                      count - 1);
}

int PhotoMelody::nextDegree(const Step& before, int tile) const {
    const auto count = static_cast<int>(choices_.notes.size());
    const int from = before.degree;
    const int gap = registerAt(tile) - from;
    int move;
    if (std::abs(gap) >= leastLeap && !before.leapt)
        move = sign(gap) * std::min(std::abs(gap), longestLeap); // far off: leap towards it
    else if (std::abs(gap) > figureReach)
        move = sign(gap); // on the way: by step
    else {
        // Round the register: on in the figure's direction, a third where the tile is busy,
        // turning back at the figure's edge.
        move = before.direction * (detail_[tile] > 0.8 ? 2 : 1);
        if (std::abs(from + move - registerAt(tile)) > figureReach)
            move = -move;
    }
    int to = std::clamp(from + move, 0, count - 1);
    if (to == from)
        to = std::clamp(from - sign(move), 0, count - 1);
    return to;
}

// The tonic or the fifth (or, with third, the third) nearest a degree, other than avoid; the
// tonic among equals, then the fifth.
int PhotoMelody::closingDegree(int from, int avoid, bool third) const {
    const auto count = static_cast<int>(choices_.notes.size());
    int best = -1, bestScore = 0;
    for (int d = 0; d < count; ++d) {
        const int pitchClass = ((choices_.notes[d] - choices_.key) % 12 + 12) % 12;
        const bool isThird = third && (pitchClass == 3 || pitchClass == 4);
        if (d == avoid || (pitchClass != 0 && pitchClass != 7 && !isThird))
            continue;
        const int score = 3 * std::abs(d - from) + (pitchClass == 7) + 2 * isThird;
        if (best < 0 || score < bestScore) {
            best = d;
            bestScore = score;
        }
    }
    if (best >= 0)
        return best;
    // No tonic or fifth in the range: the nearest other note.
    if (from != avoid)
        return from;
    return std::clamp(from + (from + 1 < count ? 1 : -1), 0, count - 1);
}

// The length (an index into the grid) of a note inside a strip: the detail's own length (the
// next shorter for a note passing on in the melody's direction, so that its turns are held),
// or the nearest to it that keeps the bars whole up to the strip's end, inside its bar first.
int PhotoMelody::lengthFor(int tile, int barPosition, int toStripEnd, bool passing) const {
    const auto lengths = static_cast<int>(choices_.lengths.size());
    const int own = std::clamp(static_cast<int>((1 - detail_[tile]) * lengths) - (passing ? 1 : 0),
                               0, lengths - 1);
    if (barUnits_ == 0 || toStripEnd < 1)
        return own;
    int best = -1, bestScore = 0;
    for (int i = 0; i < lengths; ++i) {
        if (!reachable_[toStripEnd - 1][(barPosition + units_[i]) % barUnits_])
            continue;
        const int crossing = barPosition + units_[i] > barUnits_;
        const int score = crossing * 100 + std::abs(i - own);
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best >= 0 ? best : own;
}

// The length of the note that ends a strip: the longest that holds the strip's rest and
// closes its bar, else the longest that holds the rest, else the longest.
int PhotoMelody::closingLength(int barPosition, int toStripEnd, int note) const {
    const double beat = 60.0 / choices_.beatsPerMinute;
    const auto lengths = static_cast<int>(choices_.lengths.size());
    int fitting = -1;
    for (int i = lengths - 1; i >= 0; --i) {
        if (!fitsStripEnd(choices_.lengths[i] * beat, note, toStripEnd))
            continue;
        if (barUnits_ > 0 && (barPosition + units_[i]) % barUnits_ == 0)
            return i;
        if (fitting < 0)
            fitting = i;
    }
    return fitting >= 0 ? fitting : lengths - 1;
}

PlanNote PhotoMelody::noteAt(int tile, int index) {
    steps_.resize(std::min<std::size_t>(steps_.size(), std::max(index, 0)));
    const int perStrip = shape_.walk->tilesPerStrip();
    const int toStripEnd = perStrip - 1 - tile % perStrip;
    const double beat = 60.0 / choices_.beatsPerMinute;

    Step before;
    int degree;
    if (steps_.empty()) {
        degree = closingDegree(registerAt(tile), -1, false); // it starts on the tonic or fifth
        before.degree = -1;
    } else {
        before = steps_.back();
        degree = nextDegree(before, tile);
    }
    // A note is passing when it goes on by step the way the melody went, short of the edge of
    // its figure and of the range.
    const int lastDegree = static_cast<int>(choices_.notes.size()) - 1;
    const bool passing = before.degree >= 0 && std::abs(degree - before.degree) == 1 &&
                         sign(degree - before.degree) == before.direction && degree > 0 &&
                         degree < lastDegree && std::abs(degree - registerAt(tile)) < figureReach;
    int length = lengthFor(tile, before.barPosition, toStripEnd, passing);
    const bool closing =
        toStripEnd == 0 ||
        tilesFor(choices_.lengths[length] * beat, choices_.notes[degree]) - 1 >= toStripEnd;
    const int barsBefore = tile % perStrip == 0 ? 0 : before.bars;
    if (closing) {
        degree = closingDegree(degree, before.degree, false);
        length = closingLength(before.barPosition, toStripEnd, choices_.notes[degree]);
    } else if (barUnits_ > 0 && barsBefore % barsPerPhrase == barsPerPhrase - 1) {
        // The last bar of a phrase inside the strip: a note that closes it, a beat or longer,
        // on the tonic, third or fifth, where the bars up to the strip's end stay whole.
        for (int i = static_cast<int>(units_.size()) - 1; i >= 0; --i) {
            if (before.barPosition + units_[i] != barUnits_ || choices_.lengths[i] < 1 ||
                !reachable_[toStripEnd - 1][0])
                continue;
            const int cadence = closingDegree(degree, before.degree, true);
            if (tilesFor(choices_.lengths[i] * beat, choices_.notes[cadence]) - 1 >= toStripEnd)
                continue;
            degree = cadence;
            length = i;
            break;
        }
    }

    Step after;
    after.degree = degree;
    const int moved = before.degree < 0 ? 0 : degree - before.degree;
    after.leapt = std::abs(moved) > figureReach;
    // After a leap the melody turns back by step; otherwise it goes on the way it went.
    after.direction = moved == 0 ? before.direction : after.leapt ? -sign(moved) : sign(moved);
    after.barPosition = barUnits_ > 0 ? (before.barPosition + units_[length]) % barUnits_ : 0;
    after.bars = barUnits_ > 0 ? barsBefore + (before.barPosition + units_[length]) / barUnits_ : 0;
    steps_.push_back(after);
    return {choices_.notes[degree], choices_.lengths[length] * beat};
}

} // namespace compose
