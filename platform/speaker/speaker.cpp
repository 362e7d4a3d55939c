/*
 * Plays tones through a queue of at most two, one sounding and one waiting. A call is checked, its
 * length is turned into timer periods, and the host idles until the queue has room; the host then
 * gets the tone's start and end as events. Nothing runs here when a tone ends, so its times stay
 * recorded until a later call or a reset.
 */
#include "platform/speaker/speaker.h"

#include "platform/base/attached_host.h"
#include "platform/base/errors.h"
#include "platform/base/numbers.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr int toneError = 5;
constexpr double longestCount = 65535.0;

// The error number of a call, 0 when the call is valid.
int toneCallError(std::int16_t frequencyHz, float durationTicks) {
    // signbit also refuses -0.0, which a comparison with 0 would let through.
    if (std::isnan(durationTicks) || std::signbit(durationTicks))
        return toneError;
    if (roundHalfEven(durationTicks) >= 65536.0)
        return toneError;
    // Frequency 0 passes as a silent tone, and a zero duration accepts any frequency.
    if (durationTicks != 0.0f && (frequencyHz < 0 || (frequencyHz >= 1 && frequencyHz <= 36)))
        return toneError;
    return 0;
}

} // namespace

double toneLengthSeconds(float durationTicks) {
    // 22 x a single is exact in double precision.
    double count =
        std::min(static_cast<double>(roundHalfEven(22.0L * durationTicks)), longestCount);
    if (count <= 0)
        return 0;
    // Half as many periods again, rounded down: duration 1 gives count 22 and 33 periods. From
    // count 43690 on, the length stays at 65535.
    double periods = std::min(count + std::floor(count / 2.0), longestCount);
    return periods * timerPeriodSeconds;
}

double soundingFrequencyHz(int frequencyHz) {
    if (frequencyHz <= 0)
        return 0;
    // The whole divisor is rounded down, so the result is never below the requested frequency.
    double divisor = std::floor(pitClockHz / frequencyHz);
    return pitClockHz / divisor;
}

void Speaker::playTone(std::int16_t frequencyHz, float durationTicks) {
    Host& machineHost = host();
    double nowSeconds = machineHost.clockSeconds();
    int error = toneCallError(frequencyHz, durationTicks);
    machineHost.toneRequested(nowSeconds, frequencyHz, durationTicks, error);
    if (error != 0)
        raise(error, Service::Tone);

    if (durationTicks == 0.0f) {
        // Stops the sounding tone and drops the waiting one, at once.
        sounding_ = Tone{nowSeconds, nowSeconds};
        hasWaiting_ = false;
        machineHost.speakerEvent(SpeakerEvent{nowSeconds, 0, true});
        return;
    }
    double lengthSeconds = toneLengthSeconds(durationTicks);
    if (lengthSeconds == 0)
        return;

    // Wait until the last queued tone is sounding and within one timer period of its end.
    const Tone& last = hasWaiting_ ? waiting_ : sounding_;
    // The start counts too: a tone shorter than one period must have begun before it can move from
    // waiting_ to sounding_.
    double readySeconds = std::max(last.startSeconds, last.endSeconds - timerPeriodSeconds);
    while (machineHost.clockSeconds() < readySeconds)
        machineHost.idle(IdleReason::Time, readySeconds);
    nowSeconds = machineHost.clockSeconds();

    // Taken before the queue shifts below, since last refers to one of its slots.
    double startSeconds = std::max(nowSeconds, last.endSeconds);
    Tone tone{startSeconds, startSeconds + lengthSeconds};
    if (hasWaiting_)
        sounding_ = waiting_; // the clock has reached its start
    if (startSeconds > nowSeconds) {
        waiting_ = tone;
        hasWaiting_ = true;
    } else {
        sounding_ = tone;
        hasWaiting_ = false;
    }
    machineHost.speakerEvent(SpeakerEvent{tone.startSeconds, soundingFrequencyHz(frequencyHz)});
    machineHost.speakerEvent(SpeakerEvent{tone.endSeconds, 0});
}

double Speaker::queueEndSeconds() const {
    return hasWaiting_ ? waiting_.endSeconds : sounding_.endSeconds;
}

void Speaker::reset() {
    sounding_ = Tone{};
    waiting_ = Tone{};
    hasWaiting_ = false;
}

void playTone(std::int16_t frequencyHz, float durationTicks) {
    speaker().playTone(frequencyHz, durationTicks);
}

Speaker& speaker() {
    static Speaker theSpeaker;
    return theSpeaker;
}

} // namespace platform
