#pragma once
// Whether the sound device ran dry, told from when its callbacks come: a callback that comes
// later than the audio handed before it lasted, by more than one buffer, found the device dry.

#include <algorithm>
#include <cstddef>

namespace hostio {

class DevicePace {
  public:
    // How much slower than its nominal rate a device may run without its lateness adding up
    // to an underrun. SDL's dummy and disk drivers pace themselves by sleeping, and every
    // sleep overruns a little: at 2 ms buffers by 1 to 2 % on a real-time thread and 5 % on an
    // ordinary one (measured here); a device with its own clock keeps its rate to far less.
    static constexpr double toleranceFraction = 1.0 / 16;

    DevicePace(double sampleRateHz, std::size_t bufferSamples)
        : sampleRateHz_(sampleRateHz), bufferSamples_(static_cast<double>(bufferSamples)) {}

    // A callback at nowSeconds (any steady clock) asked for count samples. True when the
    // device had run dry before it came. Lateness adds up from callback to callback (a device
    // that is always a little late runs dry all the same), less the tolerance; a device that
    // asked early is credited with at most one buffer held against a later delay.
    bool callback(double nowSeconds, std::size_t count) {
        bool dry = false;
        if (started_) {
            double elapsed = (nowSeconds - lastSeconds_) * sampleRateHz_;
            lagSamples_ += elapsed - lastCount_;
            if (lagSamples_ > 0)
                lagSamples_ = std::max(0.0, lagSamples_ - toleranceFraction * elapsed);
            lagSamples_ = std::max(lagSamples_, -bufferSamples_);
            if (lagSamples_ > bufferSamples_) {
                dry = true;
                lagSamples_ = 0; // the device goes on from the buffer that came
            }
        }
        started_ = true;
        lastSeconds_ = nowSeconds;
        lastCount_ = static_cast<double>(count);
        return dry;
    }

  private:
    double sampleRateHz_;
    double bufferSamples_;
    bool started_ = false;
    double lastSeconds_ = 0;
    double lastCount_ = 0;
    double lagSamples_ = 0; // how much later than the handed audio lasted this callback came
};

} // namespace hostio
