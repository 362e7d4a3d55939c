#pragma once
// Folder platform/speaker/: what it may include is in the table of docs/layout.md.
// The PC speaker driven by the interval timer, with its tone queue.

#include "platform/base/host.h"

#include <cstdint>

namespace platform {

class Speaker {
  public:
    // Plays a square wave of the 16-bit frequency for durationTicks clock ticks. Waits until
    // the tone before it is sounding and within one timer period of its end, queues its own
    // to start when that one ends, and returns while it plays. Duration 0 stops the sounding
    // tone and drops the waiting one. Error 5 for a negative duration (-0 included), one
    // nearest to 65536 or more, or a frequency of 1-36 or negative (duration not 0).
    // Every call is first reported to the host's tone log, so failed calls are listed too.
    // The host hears of each queued tone as two SpeakerEvents (its start, its end at 0 Hz)
    // and of a stop as {now, 0 Hz, cancelLater}.
    void playTone(std::int16_t frequencyHz, float durationTicks);

    // Machine time at which everything queued has played.
    double queueEndSeconds() const;

    // Silence and an empty queue, as at power-on; tells the host nothing.
    void reset();

  private:
    struct Tone {
        double startSeconds = 0;
        double endSeconds = 0;
    };
    Tone sounding_{};
    Tone waiting_{};
    bool hasWaiting_ = false;
};

// The machine's speaker, the one instance (platform::Machine holds it,
// platform/machine/machine.h).
Speaker& speaker();

// The program's tone service (also reported to the host's tone log).
void playTone(std::int16_t frequencyHz, float durationTicks);

// Length in seconds of a tone of durationTicks (already validated, not 0): n = 22 x duration
// to the nearest, at most 65535; n + n div 2 timer periods, at most 65535. 0 when n is 0.
double toneLengthSeconds(float durationTicks);

// Frequency the timer really produces for a requested one: 1193180 / (1193180 div f).
// 0 for frequency 0.
double soundingFrequencyHz(int frequencyHz);

} // namespace platform
