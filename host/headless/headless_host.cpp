#include "host/headless/headless_host.h"

#include "host/common/command_line.h"
#include "host/common/screens_folder.h"
#include "host/common/tone_log.h"
#include "host/common/wav_recorder.h"
#include "platform/base/host.h"
#include "platform/display/display.h"

#include <algorithm>
#include <limits>

namespace hostio {

HeadlessHost::HeadlessHost(std::vector<ScriptKey> keys, HeadlessOutputs outputs)
    : keys_(std::move(keys)), outputs_(std::move(outputs)), toneLog_(std::make_unique<ToneLog>()),
      screens_(outputs_.screensDir) {
    if (outputs_.wavPath) {
        wav_ = std::make_unique<WavRecorder>();
        std::string error;
        if (!wav_->open(*outputs_.wavPath, error))
            throw HostFailure{error};
    }
}

HeadlessHost::~HeadlessHost() = default;

double HeadlessHost::clockSeconds() {
    return clock_;
}

// The time at which a timed key is due: never before the key before it was typed.
static double dueSeconds(const ScriptKey& key, double lastTypedAt) {
    if (key.timing == KeyTiming::AfterPrevious)
        return lastTypedAt + key.seconds;
    return std::max(key.seconds, lastTypedAt);
}

void HeadlessHost::advanceClock(double seconds) {
    if (seconds <= clock_)
        return;
    clock_ = seconds;
    if (wav_)
        wav_->advanceTo(clock_);
}

void HeadlessHost::typeNextKey() {
    platform::typeKey(keys_[nextKey_].key); // a full buffer drops it, as on the PC
    lastTypedAt_ = clock_;
    ++nextKey_;
}

void HeadlessHost::typeDueKeys(double untilSeconds) {
    while (nextKey_ < keys_.size() && keys_[nextKey_].timing != KeyTiming::Untimed) {
        double due = dueSeconds(keys_[nextKey_], lastTypedAt_);
        if (due > untilSeconds)
            break;
        advanceClock(due);
        typeNextKey();
    }
}

void HeadlessHost::idle(platform::IdleReason reason, double untilSeconds) {
    if (reason == platform::IdleReason::Time) {
        if (untilSeconds > clock_ && untilSeconds < std::numeric_limits<double>::infinity()) {
            typeDueKeys(untilSeconds);
            advanceClock(untilSeconds);
        }
        return;
    }
    typeDueKeys(clock_);
    if (platform::keyWaiting())
        return;
    if (nextKey_ >= keys_.size())
        throw HostFailure{"the key script ended while the program waits for a key"};
    const ScriptKey& key = keys_[nextKey_];
    if (key.timing != KeyTiming::Untimed)
        advanceClock(dueSeconds(key, lastTypedAt_));
    typeNextKey();
}

void HeadlessHost::pumpKeys() {
    typeDueKeys(clock_);
}

void HeadlessHost::keyWaitBegins(const platform::Display& screen) {
    screens_.save("key", screen);
}

void HeadlessHost::exitBegins(const platform::Display& screen) {
    screens_.save("exit", screen);
}

void HeadlessHost::frameReady(const platform::Display&, platform::FrameUrgency) {}

void HeadlessHost::consoleOutput(std::string_view cp437) {
    std::string utf8 = platform::cp437ToUtf8(cp437);
    if (outputs_.transcript)
        outputs_.transcript->write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    else
        transcript_ += utf8;
}

void HeadlessHost::speakerEvent(const platform::SpeakerEvent& event) {
    if (wav_)
        wav_->apply(event);
}

void HeadlessHost::toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                                 int errorNumber) {
    toneLog_->record(timeSeconds, frequencyHz, durationTicks, errorNumber);
}

const std::vector<std::string>& HeadlessHost::toneLogLines() const {
    return toneLog_->lines();
}

void HeadlessHost::finish() {
    std::string error;
    if (outputs_.transcript)
        outputs_.transcript->flush();
    // The last tone plays out after the program has ended.
    double endSeconds = std::max(clock_, platform::speakerQueueEndSeconds());
    if (wav_ && !wav_->finish(endSeconds, error))
        throw HostFailure{error};
    if (outputs_.tonesPath && !toneLog_->write(*outputs_.tonesPath, error))
        throw HostFailure{error};
}

} // namespace hostio
