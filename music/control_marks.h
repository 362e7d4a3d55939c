#pragma once
// The moments when a live key changed the note length or the octave, from the tiles' controls.

#include "music/tile_track.h"

#include <string>
#include <vector>

namespace music {

struct ControlMark {
    double timeSeconds = 0; // the start of the first tile played with the new value
    bool lengthChanged = false;
    bool octaveChanged = false;
    double durationFactor = 1;
    int octave = 5;
    // "note length x0.5", "octave 7", or both joined with ", ".
    std::string text() const;
};

// Marks where a tile's controls differ from the tile before it, in order.
std::vector<ControlMark> controlMarks(const std::vector<PlayedTile>& tiles);

} // namespace music
