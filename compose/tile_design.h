#pragma once
// One tile designed to sound one chosen tone, for the answers the composer gives (silence
// colour 0, narrow band, serpentine rhythm): its pitch measure k is the number of its pixels
// not of colour 0 (k semitones above 2^5 x 3.2445731 Hz), its step sum S the colour steps
// along its walk counted from 0; at width factor w and tempo factor 1 it lasts
// (w N/8 + S - N/8) w / 4 clock ticks, N its pixel count.

#include <vector>

namespace compose {

// The colours a picture file can give a pixel besides 0: unit, 2 unit, ... count x unit
// (every colour of the mode, or the highest alone where one file writes every plane).
struct ColourLadder {
    int unit = 1;
    int count = 255;
};

// The timing of the tiles of one screen and walk.
struct TileTiming {
    float widthFactor = 1;
    int tilePixels = 40;
};

// The MIDI note a pitch measure sounds (16 is middle C, 60), and back.
inline int noteOfPitchMeasure(int k) {
    return k + 44;
}
inline int pitchMeasureOfNote(int note) {
    return note - 44;
}

// The frequency the scanner asks for at octave 5 (whole hertz), and the one the timer plays.
int requestedFrequency(int pitchMeasure);
double soundingFrequency(int pitchMeasure);

// The duration in ticks the scanner passes for a tile of step sum S, at tempo factor f.
float tileTicks(int steps, const TileTiming& timing, float tempoFactor = 1);
// What the speaker makes of it: the tile's length in seconds (0 for no sound).
double tileSeconds(int steps, const TileTiming& timing);
// The rest after each strip.
double stripRestSeconds(const TileTiming& timing);

// The step sums a tile of k coloured pixels can have, in units of the ladder.
class StepSums {
  public:
    StepSums(int pitchMeasure, int tilePixels, int ladderCount);
    bool reachable(int units) const;
    int largest() const { return largest_; }
    // The reachable sum nearest to units among those not below least (the larger on a tie);
    // least itself when none is reachable at or above it but it is.
    int nearest(int units, int least = 1) const;

  private:
    struct Range {
        int low, high, stride;
    };
    std::vector<Range> ranges_;
    int largest_ = 0;
};

// The colours along the walk of a tile with k pixels not 0 and step sum steps (in colour
// numbers: a multiple of the ladder's unit that StepSums says is reachable).
std::vector<int> designTile(int pitchMeasure, int steps, int tilePixels,
                            const ColourLadder& ladder);

// The pitch measure and the step sum of colours along a walk.
struct TileMeasures {
    int pitchMeasure = 0;
    int steps = 0;
};
TileMeasures measureTile(const int* colours, int count);

} // namespace compose
