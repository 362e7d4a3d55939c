#pragma once
// A piano-roll picture of the played music: time across (a pixel column per fixed slice of
// time, marks every minute), pitch up (4 pixels a semitone, a line at every C labelled C2, C3,
// ... in the code page 437 font of the emulated PC), each tone a bar, silence empty, the live
// key changes of note length and octave marked, and a legend.

#include "music/control_marks.h"
#include "music/timeline.h"

#include <cstdint>
#include <vector>

namespace music {

struct RollImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // row by row, 0xAABBGGRR
};

// The plot is at most this many columns wide: a longer piece takes a longer slice a column.
constexpr int rollMostColumns = 4000;

// The time a column stands for: 50 ms, or the first of 0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 15,
// 30, 60 s... that keeps a piece of pieceSeconds within rollMostColumns.
double rollSecondsPerColumn(double pieceSeconds);

// tones and marks in order; tones above the highest MIDI note are left out, as in the MIDI file.
RollImage pianoRoll(const std::vector<PlayedTone>& tones, const std::vector<ControlMark>& marks,
                    double pieceSeconds);

} // namespace music
