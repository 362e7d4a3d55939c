#pragma once
// A band-limited unit step, tabulated at sub-sample phases: adding its differences into a
// buffer of sample deltas and summing that buffer gives the samples of a step low-passed by a
// Kaiser-windowed sinc, placed at its exact fractional time.

#include <array>

namespace audio {

class BandLimitedStep {
  public:
    // Deltas written per step; the step is centred on the sample at offset leadSamples.
    static constexpr int taps = 48;
    static constexpr int leadSamples = 22;
    // Sub-sample phases of the table; between two phases the deltas are interpolated.
    static constexpr int phases = 256;
    // Cutoff of the low-pass as a fraction of the sample rate (23.5 kHz at 48 kHz). Its
    // passband is flat to 20.0 kHz (-0.002 dB) and it is below -117 dB from 28 kHz on: every
    // frequency that folds to 20 kHz or below.
    static constexpr double cutoffRatio = 23.5 / 48.0;

    static const BandLimitedStep& instance();

    // Adds a step of the given height whose centre lies `fraction` (0 <= fraction < 1) after
    // deltas[leadSamples]: deltas[0..taps) grow by height x the step's difference at each
    // sample. The added deltas sum to height.
    void add(float* deltas, double fraction, float height) const;

    // The step's difference at sample j for the phase (0..phases), for tests.
    float delta(int phase, int j) const { return table_[phase][j]; }

  private:
    BandLimitedStep();
    std::array<std::array<float, taps>, phases + 1> table_{};
};

} // namespace audio
