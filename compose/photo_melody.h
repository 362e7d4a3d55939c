#pragma once
// A melody drawn from a photo, tile by tile: a tile's brightness picks its note on the scale
// within the range (the darkest tile the lowest note, the lightest the highest, so that the
// lighter a tile the more of its pixels are coloured), its detail picks its length on the
// grid (the busiest tiles the shortest). A note that reaches a strip's end also holds the
// strip's rest, so it takes the first length of the grid, from its own up, that leaves its
// tiles their least.

#include "compose/melody_plan.h"
#include "compose/photo_guide.h"

#include <vector>

namespace compose {

struct PhotoMelodyChoices {
    std::vector<int> notes;      // the scale's notes in the range, lowest first (not empty)
    std::vector<double> lengths; // in beats, shortest first (not empty)
    double beatsPerMinute = 120;
};

class PhotoMelody {
  public:
    PhotoMelody(const PlanShape& shape, const PhotoGuide& photo, PhotoMelodyChoices choices);
    // The note that starts at a tile.
    PlanNote noteAt(int tile) const;

  private:
    double longestTile(int pitchMeasure) const;

    PlanShape shape_;
    PhotoMelodyChoices choices_;
    std::vector<double> brightness_; // 0 darkest tile to 1 lightest
    std::vector<double> detail_;     // place among the tiles, 0 smoothest to 1 busiest
    double shortest_ = 0;
    double rest_ = 0;
    mutable std::vector<double> longest_; // by pitch measure, 0 until asked
};

} // namespace compose
