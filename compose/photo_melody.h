#pragma once
// A melody drawn from a photo, note by note along the scan. The photo's brightness, smoothed
// along the strip, sets the register the melody moves around (the darkest tiles the lowest
// notes of the range, the lightest the highest, so that the lighter a tile the more of its
// pixels are coloured); the melody moves through it by steps of the scale, leaping (never
// twice in a row) only where the brightness is far off, and where the brightness stays, it
// turns round it in a figure. No two notes in a row have one pitch: with no silent tile they
// would be heard as one held note. A tile's detail picks its length on the grid (the busiest
// tiles the shortest), a note passing on by step the next shorter. Lengths fill whole 4-beat
// bars where the grid allows, and each strip is a phrase: the note that reaches the strip's
// end (whose rest is the phrase's breath) is on the tonic or the fifth, holds the rest, and
// closes its bar; inside the strip every fourth bar ends, where it can, on a note of a beat or
// more on the tonic, third or fifth. The same photo and choices give the same melody.

#include "compose/melody_plan.h"
#include "compose/photo_guide.h"

#include <memory>
#include <vector>

namespace compose {

struct PhotoMelodyChoices {
    std::vector<int> notes;      // the scale's notes in the range, lowest first (not empty)
    std::vector<double> lengths; // in beats, shortest first (not empty)
    double beatsPerMinute = 120;
    int key = 0; // the tonic's pitch class, C = 0
};

class PhotoMelody {
  public:
    PhotoMelody(const PlanShape& shape, const PhotoGuide& photo, PhotoMelodyChoices choices);
    // The note with this index, starting at this tile. Notes are asked for in order; asking
    // again for an index (at another tile) replaces that note and forgets those after it.
    PlanNote noteAt(int tile, int index);

  private:
    // Where the melody stands after a note.
    struct Step {
        int degree = 0;      // index into choices_.notes
        int direction = 1;   // of the figure round the register
        bool leapt = false;  // the note was a leap
        int barPosition = 0; // grid units into the bar after the note (0 on a bar line)
        int bars = 0;        // whole bars of the strip after the note
    };

    const StepSums& reachOf(int pitchMeasure) const;
    double longestTile(int pitchMeasure) const;
    int tilesFor(double seconds, int note) const;
    bool fitsStripEnd(double seconds, int note, int toStripEnd) const;
    int registerAt(int tile) const;
    int nextDegree(const Step& before, int tile) const;
    int closingDegree(int from, int avoid, bool third) const;
    int lengthFor(int tile, int barPosition, int toStripEnd, bool passing) const;
    int closingLength(int barPosition, int toStripEnd, int note) const;

    PlanShape shape_;
    PhotoMelodyChoices choices_;
    std::vector<double> brightness_; // 0 darkest tile to 1 lightest
    std::vector<double> detail_;     // place among the tiles, 0 smoothest to 1 busiest
    double shortest_ = 0;
    double rest_ = 0;
    mutable std::vector<double> longest_;                  // by pitch measure, 0 until asked
    mutable std::vector<std::unique_ptr<StepSums>> reach_; // by pitch measure, made when asked
    // The grid in whole units of a bar (0 where a length is off the units); bar lengths
    // can then be kept exactly.
    std::vector<int> units_;
    int barUnits_ = 0; // 0: the grid cannot fill bars
    // reachable_[r][p]: r more notes, from p units into a bar, can end on a bar line with a
    // closing length.
    std::vector<std::vector<char>> reachable_;
    std::vector<Step> steps_; // by note index
};

} // namespace compose
