#include "compose/melody_plan.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace compose {
namespace {

constexpr double tickSeconds = 65536.0 / 1193180.0;

// The step sum (in ladder units) whose tile lasts about seconds: the speaker plays a duration
// of d ticks as about 33/32 d ticks.
int estimateUnits(double seconds, const PlanShape& shape) {
    const double ticks = seconds / (tickSeconds * 33.0 / 32.0);
    const double w = shape.timing.widthFactor;
    const double n8 = shape.timing.tilePixels / 8.0;
    const double steps = 4 * ticks / w - w * n8 + n8;
    return static_cast<int>(std::lround(std::clamp(steps, -1e6, 1e6) / shape.ladder.unit));
}

// The pitch measure of a note, moved by octaves into 1..N.
int fitPitch(int note, int tilePixels, bool& moved) {
    int k = pitchMeasureOfNote(note);
    moved = false;
    while (k < 1) {
        k += 12;
        moved = true;
    }
    while (k > tilePixels) {
        k -= 12;
        moved = true;
    }
    return k;
}

} // namespace

int leastTileSteps(const PlanShape& shape) {
    int steps = shape.ladder.unit;
    while (!(tileTicks(steps, shape.timing, 0.5f) > 0))
        steps += shape.ladder.unit;
    return steps;
}

bool oneTileLasts(const PlanShape& shape, const StepSums& reach, double seconds, double tolerance) {
    const int least = leastTileSteps(shape) / shape.ladder.unit;
    const int centre = estimateUnits(seconds, shape);
    for (int c = centre - 6; c <= centre + 6; ++c)
        if (std::abs(tileSeconds(reach.nearest(c, least) * shape.ladder.unit, shape.timing) -
                     seconds) <= tolerance)
            return true;
    return false;
}

std::vector<PlannedTile> planMelody(const PlanShape& shape, const NoteSource& notes,
                                    int firstPassLength, AfterMelody after, PlanFigures& figures) {
    figures = {};
    const TileWalk& walk = *shape.walk;
    const int n = walk.tilePixels();
    const int unit = shape.ladder.unit;
    const int leastUnits = leastTileSteps(shape) / unit;
    const double rest = stripRestSeconds(shape.timing);
    std::vector<std::unique_ptr<StepSums>> sums(n + 1);
    auto sumsOf = [&](int k) -> const StepSums& {
        if (!sums[k])
            sums[k] = std::make_unique<StepSums>(k, n, shape.ladder.count);
        return *sums[k];
    };
    auto seconds = [&](int units) { return tileSeconds(units * unit, shape.timing); };

    // The tolerance of a note's length: 10 ms where a tile's length moves in steps of a
    // quarter tick (14.2 ms as played, at 320 pixels a row); where the steps are longer (half a
    // tick at 640, or 15 colours in modes 7 to 10), three quarters of a step, so that the
    // two lengths nearest a note's are both within it and the onsets can be kept.
    const double step = (seconds(leastUnits + 100) - seconds(leastUnits)) / 100; // on average
    const double tolerance = step < 0.0145 ? noteLengthTolerance : 0.75 * step;

    std::vector<PlannedTile> tiles;
    tiles.reserve(walk.tileCount());
    double now = 0;
    double target = 0;
    int t = 0;
    for (int index = 0; t < walk.tileCount(); ++index) {
        if (after == AfterMelody::Shortest && firstPassLength > 0 && index >= firstPassLength)
            break;
        const std::optional<PlanNote> note = notes(t, index);
        if (!note)
            break;
        bool moved = false;
        const int k = fitPitch(note->pitch, n, moved);
        if (moved && index < firstPassLength)
            ++figures.octaveMoves;
        const StepSums& reach = sumsOf(k);
        const double longest = seconds(reach.largest());
        const double start = now;
        const double targetEnd = target + note->lengthSeconds;
        // A note too short to end a strip (its tile and the strip's rest outlast it) is
        // kept off the strip's last tile when this note can take that tile too, its rest
        // then a short silence before the next note, which still starts on time. A melody
        // with no times to keep (one drawn from a photo) gives the strip's last tile a note
        // that holds the rest itself.
        int forcedTiles = 1;
        if (shape.keepOnsets && t + 2 < walk.tileCount() && !walk.endsStrip(t) &&
            walk.endsStrip(t + 1) &&
            !(after == AfterMelody::Shortest && firstPassLength > 0 &&
              index + 1 >= firstPassLength)) {
            const std::optional<PlanNote> next = notes(t + 2, index + 1);
            const double shortest = seconds(leastUnits);
            if (next && next->lengthSeconds < rest + shortest + tolerance &&
                note->lengthSeconds >= rest + 2 * shortest)
                forcedTiles = 2;
        }
        int noteTiles = 0;
        while (t < walk.tileCount()) {
            const double restHere = walk.endsStrip(t) ? rest : 0;
            const double remaining = targetEnd - now - restHere;
            // The tiles the note still needs, with the rests of the strips they end.
            auto restsOver = [&](int count) {
                double total = 0;
                for (int j = t; j < t + count && j < walk.tileCount(); ++j)
                    total += walk.endsStrip(j) ? rest : 0;
                return total;
            };
            int needed = std::max(1, forcedTiles - noteTiles);
            for (int pass = 0; pass < 4; ++pass) {
                const double left = targetEnd - now - restsOver(needed);
                const int want = std::max({1, forcedTiles - noteTiles,
                                           static_cast<int>(std::ceil(left / longest - 1e-9))});
                if (want == needed)
                    break;
                needed = want;
            }
            // A melody with no times to keep gives a note that one tile cannot play within
            // the tolerance a second tile, where the strip goes on and there is time for two.
            if (needed == 1 && !shape.keepOnsets && !walk.endsStrip(t) &&
                t + 1 < walk.tileCount() && remaining >= 2 * seconds(leastUnits) + tolerance &&
                !oneTileLasts(shape, reach, remaining, tolerance))
                needed = 2;
            int units = 0;
            if (needed > 1) {
                units = reach.nearest(
                    estimateUnits((targetEnd - now - restsOver(needed)) / needed, shape),
                    leastUnits);
            } else {
                // The last tile of the note: its length and the next onset both within the
                // tolerance if they can be (the onset nearest its time among those), else the
                // smaller of the two errors as small as it goes, so that neither grows.
                int bestTier = 3;
                double bestScore = 0;
                double bestDrift = 0;
                units = -1;
                for (double aim : {remaining, start + note->lengthSeconds - now - restHere}) {
                    const int centre = estimateUnits(aim, shape);
                    for (int c = centre - 6; c <= centre + 6; ++c) {
                        const int candidate = reach.nearest(c, leastUnits);
                        const double end = now + seconds(candidate) + restHere;
                        const double error = std::abs(end - start - note->lengthSeconds);
                        const double drift = std::abs(end - targetEnd);
                        // First both within the tolerance, then the length within it and
                        // the onset within noteDriftBound, then the larger error least. A
                        // melody with no times to keep (one drawn from a photo) looks at the
                        // length first and at the onset only among equals.
                        int tier = 2;
                        if (error <= tolerance)
                            tier = drift <= tolerance || !shape.keepOnsets ? 0
                                   : drift <= noteDriftBound               ? 1
                                                                           : 2;
                        const double score = tier < 2           ? drift
                                             : shape.keepOnsets ? std::max(error, drift)
                                                                : error;
                        const bool better =
                            units < 0 || tier < bestTier ||
                            (tier == bestTier &&
                             (score < bestScore || (score == bestScore && drift < bestDrift)));
                        if (better) {
                            units = candidate;
                            bestTier = tier;
                            bestScore = score;
                            bestDrift = drift;
                        }
                    }
                }
            }
            tiles.push_back({k, units * unit, index, noteTiles == 0});
            now += seconds(units) + restHere;
            ++t;
            ++noteTiles;
            if (needed == 1)
                break;
        }
        figures.longestNoteTiles = std::max(figures.longestNoteTiles, noteTiles);
        ++figures.notesPlaced;
        if (index < firstPassLength)
            ++figures.firstPassNotes;
        // The last note placed may be cut short by the end of the picture: not an error of
        // its timing.
        // Repeats of a melody are not counted in its figures.
        const bool counted = firstPassLength == 0 || index < firstPassLength;
        if (counted && (t < walk.tileCount() || now >= targetEnd - tolerance)) {
            figures.largestLengthError =
                std::max(figures.largestLengthError, std::abs(now - start - note->lengthSeconds));
            figures.largestDrift = std::max(figures.largestDrift, std::abs(now - targetEnd));
        }
        target = targetEnd;
        if (index + 1 == firstPassLength)
            figures.melodySeconds = now;
    }
    const double melodyEnd = now;
    for (; t < walk.tileCount(); ++t) {
        tiles.push_back({1, leastUnits * unit, -1, true});
        now += seconds(leastUnits) + (walk.endsStrip(t) ? rest : 0);
    }
    figures.pieceSeconds = now;
    if (firstPassLength == 0 || figures.melodySeconds == 0)
        figures.melodySeconds = melodyEnd;
    figures.afterMelodySeconds = now - figures.melodySeconds;
    figures.leastSteps = tiles.empty() ? 0 : tiles.front().steps;
    for (const auto& tile : tiles)
        figures.leastSteps = std::min(figures.leastSteps, tile.steps);
    return tiles;
}

} // namespace compose
