/*
 * Compares neighbouring tiles to find where the note length or octave changed, and words each
 * change for display.
 */
#include "music/control_marks.h"

#include <cstdio>

namespace music {

std::string ControlMark::text() const {
    std::string text;
    char part[48];
    if (lengthChanged) {
        // %g drops trailing zeros: a factor of 0.5 reads "note length x0.5".
        std::snprintf(part, sizeof part, "note length x%g", durationFactor);
        text += part;
    }
    if (octaveChanged) {
        std::snprintf(part, sizeof part, "%soctave %d", text.empty() ? "" : ", ", octave);
        text += part;
    }
    return text;
}

std::vector<ControlMark> controlMarks(const std::vector<PlayedTile>& tiles) {
    std::vector<ControlMark> marks;
    // Starts at 1 because the first tile has no predecessor, so its settings give no mark; zero or
    // one tile gives none.
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        const platform::TileInfo& before = tiles[i - 1].tile;
        const platform::TileInfo& now = tiles[i].tile;
        ControlMark mark;
        mark.lengthChanged = now.durationFactor != before.durationFactor;
        mark.octaveChanged = now.octave != before.octave;
        if (!mark.lengthChanged && !mark.octaveChanged)
            continue;
        mark.timeSeconds = tiles[i].startSeconds;
        mark.durationFactor = now.durationFactor;
        mark.octave = now.octave;
        marks.push_back(mark);
    }
    return marks;
}

} // namespace music
