#pragma once
// The melody laid on the tiles: each note one tile, or the fewest tiles in a row at its pitch
// that can last as long (the speaker holds a pitch unbroken from tile to tile), so that every
// note starts when it should. The tile lengths the speaker can play are steps of a quarter
// tick or more, so each note's length is chosen among those within noteLengthTolerance of the
// time to the next note and, among them, the one that brings the next onset nearest its time:
// the rounding never adds up to a drift. The rest after each strip is taken from the tile
// before it.

#include "compose/tile_design.h"
#include "compose/tile_walk.h"

#include <functional>
#include <optional>
#include <vector>

namespace compose {

// The tolerance of a note's length where the tiles' steps allow it (at 320 pixels a row);
// coarser steps get three quarters of a step.
inline constexpr double noteLengthTolerance = 0.010;
// How far an onset may stray from its time while the notes keep within that tolerance; the
// rounding is then worked off note by note.
inline constexpr double noteDriftBound = 0.100;

// A note to place: its MIDI pitch and the time from its onset to the next one.
struct PlanNote {
    int pitch = 60;
    double lengthSeconds = 0.5;
};

struct PlannedTile {
    int pitchMeasure = 1;
    int steps = 1;      // in colour numbers (a multiple of the ladder's unit)
    int note = -1;      // the index of the note it sounds, -1 after the melody (--once)
    bool first = false; // the first tile of its note
};

struct PlanFigures {
    int notesPlaced = 0;           // notes that got their tiles (repeats included)
    int firstPassNotes = 0;        // notes of the first pass through the melody that were placed
    int octaveMoves = 0;           // notes of the first pass moved by octaves into the tiles' range
    double largestLengthError = 0; // |played - asked| of a note's onset-to-onset time, seconds
    double largestDrift = 0;       // |played - asked| of a note's onset
    double pieceSeconds = 0;       // every tile and rest
    double melodySeconds = 0;      // to the end of the first pass
    double afterMelodySeconds = 0; // the tiles after the first pass, with their rests
    int leastSteps = 0;            // the smallest step sum of any tile
    int longestNoteTiles = 0;      // the most tiles one note took
};

struct PlanShape {
    const TileWalk* walk = nullptr;
    TileTiming timing;
    ColourLadder ladder;
    // Whether every onset is to be kept near its time (a melody file) or only each note's
    // length (a melody drawn from a photo, whose times are its own).
    bool keepOnsets = true;
};

// The note that starts at a tile (the tile's index, below the walk's tile count, and the
// note's index from 0); nothing ends the melody. A melody that repeats counts its index on
// round the melody again.
using NoteSource = std::function<std::optional<PlanNote>(int tile, int index)>;

enum class AfterMelody { Repeat, Shortest };

// The step sum every tile keeps at least, so that the tempo keys ("-" up to four times, a
// tempo factor of 0.5) never make a tile's duration zero or negative.
int leastTileSteps(const PlanShape& shape);

// Whether one tile at the pitch measure of reach lasts seconds within tolerance: the step
// sums a tile reaches have gaps, most near its longest.
bool oneTileLasts(const PlanShape& shape, const StepSums& reach, double seconds, double tolerance);

// notes gives the melody; firstPassLength the number of notes in one pass (the figures of the
// first pass), or 0 for a melody that has no passes (one drawn from a photo).
std::vector<PlannedTile> planMelody(const PlanShape& shape, const NoteSource& notes,
                                    int firstPassLength, AfterMelody after, PlanFigures& figures);

} // namespace compose
