#pragma once
// Folder sonify/: what it may include is in the table of docs/layout.md.
// Playback: the key help, the restored picture and the tile scan, one tone per tile and a rest
// per strip, exchanging the parity of every colour it reads.

#include "platform/base/numbers.h"

// 2^(-16/3) x 130.813, computed before the scan from two stored singles.
extern float baseFrequency;

// The scan's working values; they keep their last values after the scan.
struct TileTally {
    float outerPos = 0;
    float innerPos = 0;
    float lineInner = 0;
    float walkOuter = 0;
    float pixelOuter = 0;
    float walkSign = 0;
    float pixelColour = 0;
    float previousColour = 0;
    float pitchMeasure = 0; // becomes the tone frequency at the tile end
    float durationMeasure = 0;
};

extern TileTally tileTally;

// The tone arithmetic, as the scan evaluates it (in extended precision, rounded to single only
// where the result is stored): the base frequency, 2^(-16/3) x 130.813 from two stored singles,
// and a tile's frequency, 2^(pitchMeasure / 12 + octave) x base (step E4).
platform::Extended baseFrequencyValue();
platform::Extended tileFrequency(float pitchMeasure, float octave, float base);

// Shows the key help, waits, restores the companion file onto the screen, waits, and scans.
// Returns after the last strip's rest tone; "/" ends the program from inside.
void playImage();
