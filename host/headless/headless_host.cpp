#include "host/headless/headless_host.h"

#include "host/common/command_line.h"
#include "host/common/screens_folder.h"
#include "host/common/standard_output.h"
#include "host/common/tone_log.h"
#include "host/common/wav_recorder.h"
#include "platform/base/host.h"
#include "platform/display/display.h"
#include "platform/machine/front_end_calls.h"
#include "util/interruption.h"
#include "util/output_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>

namespace hostio {

HeadlessHost::HeadlessHost(KeyScript keys, HeadlessOutputs outputs)
    : keys_(std::move(keys)), outputs_(std::move(outputs)), toneLog_(std::make_unique<ToneLog>()),
      screens_(outputs_.screensDir), progress_(outputs_.progress) {
    if (outputs_.wavPath) {
        wav_ = std::make_unique<WavRecorder>();
        std::string error;
        if (!wav_->open(*outputs_.wavPath, error))
            throw HostFailure{error};
    }
    if (outputs_.tonesPath)
        tonesOut_ = std::make_unique<OutputFile>("the tone log", *outputs_.tonesPath);
    if (outputs_.music.any())
        music_ = std::make_unique<MusicOutputs>(outputs_.music, outputs_.pictureName);
    if (outputs_.video.path) {
        outputs_.video.pictureName = outputs_.pictureName;
        video_ = std::make_unique<video::VideoRecorder>(outputs_.video);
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
    if (music_)
        music_->advanceTo(clock_);
    if (video_)
        video_->advanceTo(clock_);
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
    checkInterruption();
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
    const ScriptKey key = keys_[nextKey_];
    if (key.timing != KeyTiming::Untimed)
        advanceClock(dueSeconds(key, lastTypedAt_));
    typeNextKey();
}

void HeadlessHost::pumpKeys() {
    checkInterruption();
    typeDueKeys(clock_);
}

void HeadlessHost::keyWaitBegins(const platform::Display& screen) {
    screens_.save("key", screen);
    if (video_)
        video_->screenShown(screen, clock_);
}

void HeadlessHost::exitBegins(const platform::Display& screen) {
    screens_.save("exit", screen);
    if (video_)
        video_->screenShown(screen, clock_);
}

void HeadlessHost::frameReady(const platform::Display& screen, platform::FrameUrgency urgency) {
    if (video_)
        video_->screenChanged(screen, clock_, urgency);
}

void HeadlessHost::consoleOutput(std::string_view cp437) {
    std::string utf8 = platform::cp437ToUtf8(cp437);
    if (outputs_.transcript) {
        errno = 0;
        outputs_.transcript->write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
        // Standard output closed by its reader ends the run as the signal would; any other
        // failure there fails the run at its end.
        if (!*outputs_.transcript && errno == EPIPE)
            noteInterruption(SIGPIPE);
        else if (!*outputs_.transcript)
            noteStandardOutputError(errno);
        checkInterruption();
    } else
        transcript_ += utf8;
}

void HeadlessHost::speakerEvent(const platform::SpeakerEvent& event) {
    if (wav_)
        wav_->apply(event);
    if (music_)
        music_->speakerEvent(event);
    if (video_)
        video_->speakerEvent(event);
}

void HeadlessHost::toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                                 int errorNumber) {
    toneLog_->record(timeSeconds, frequencyHz, durationTicks, errorNumber);
    if (music_)
        music_->toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
    if (video_)
        video_->toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
}

void HeadlessHost::tileBegins(const platform::TileInfo& tile) {
    if (music_)
        music_->tileBegins(clock_, tile);
    if (video_)
        video_->tileBegins(clock_, tile);
    progress_.tileBegins(tile, clock_);
}

const std::vector<std::string>& HeadlessHost::toneLogLines() const {
    return toneLog_->lines();
}

bool HeadlessHost::finish() {
    bool whole = true;
    if (outputs_.transcript) {
        errno = 0;
        outputs_.transcript->flush();
        if (!*outputs_.transcript && errno == EPIPE)
            noteInterruption(SIGPIPE);
        else if (!*outputs_.transcript)
            noteStandardOutputError(errno);
    }
    // The last tone plays out after the program has ended; an interrupted run ends at once.
    double endSeconds = clock_;
    if (pendingInterruption() == 0)
        endSeconds = std::max(endSeconds, platform::speakerQueueEndSeconds());
    progress_.end(endSeconds);
    std::string error;
    if (wav_ && !wav_->finish(endSeconds, error))
        whole = false;
    if (tonesOut_ && !toneLog_->write(*tonesOut_))
        whole = false;
    if (music_) {
        std::unique_ptr<MusicOutputs> music = std::move(music_);
        if (!music->finish(endSeconds))
            whole = false;
    }
    if (video_) {
        std::unique_ptr<video::VideoRecorder> video = std::move(video_);
        if (!video->finish(endSeconds))
            whole = false;
    }
    return whole && abandonedOutputs() == 0;
}

} // namespace hostio
