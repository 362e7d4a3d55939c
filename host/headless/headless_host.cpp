/*
 * Runs the program against a virtual clock that jumps ahead instead of sleeping. Each forward jump
 * passes through advanceClock(), which has the recordings render up to the new time, so sound and
 * video stay in step with the keys typed. The waits drive everything: they check for an
 * interruption, let the script player type what is due and then move the clock. finish() comes
 * last, once the program has stopped.
 */
#include "host/headless/headless_host.h"

#include "host/common/command_line.h"
#include "host/common/standard_output.h"
#include "platform/base/host.h"
#include "platform/display/display.h"
#include "platform/machine/front_end_calls.h"
#include "util/interruption.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>

namespace hostio {

HeadlessHost::HeadlessHost(KeyScript keys, HeadlessOutputs outputs, KeyScript answers)
    : RecordingHost(outputs), keys_(std::move(keys), std::move(answers)),
      transcriptOut_(outputs.transcript), progress_(outputs.progress) {}

HeadlessHost::~HeadlessHost() = default;

double HeadlessHost::clockSeconds() {
    return clock_;
}

void HeadlessHost::advanceClock(double seconds) {
    // An equal or earlier time is dropped, so the clock cannot run back and the recordings are not
    // asked to return to a time already rendered.
    if (seconds <= clock_)
        return;
    clock_ = seconds;
    recordTo(clock_);
}

void HeadlessHost::typeDueKeys(double untilSeconds) {
    keys_.typeDue(untilSeconds, [this](double due) {
        advanceClock(due);
        return clock_;
    });
}

void HeadlessHost::idle(platform::IdleReason reason, double untilSeconds) {
    checkInterruption();
    if (reason == platform::IdleReason::Time) {
        // A deadline that is infinite or already reached leaves the clock alone.
        if (untilSeconds > clock_ && untilSeconds < std::numeric_limits<double>::infinity()) {
            // Keys go first. With the clock at 3.0, a key due at 4.0 and a deadline of 5.0, the
            // recordings stop at 4.0 for the key and then go on to 5.0; the other order would type
            // the key at 5.0.
            typeDueKeys(untilSeconds);
            advanceClock(untilSeconds);
        }
        return;
    }
    typeDueKeys(clock_);
    if (platform::keyWaiting())
        return;
    if (!keys_.typeForWait([this](double due) {
            advanceClock(due);
            return clock_;
        }))
        throw HostFailure{keys_.answersGiven() && keys_.scriptKeysLeft() == 0
                              ? "the program asks for more answers than --answers gives: add "
                                "the rest to the list, or type them with --keys"
                              : "the key script ended while the program waits for a key"};
}

void HeadlessHost::pumpKeys() {
    checkInterruption();
    typeDueKeys(clock_);
}

void HeadlessHost::keyWaitBegins(const platform::Display& screen) {
    RecordingHost::keyWaitBegins(screen);
    keys_.keyWaitBegins(clock_);
}

void HeadlessHost::consoleOutput(std::string_view cp437) {
    std::string utf8 = platform::cp437ToUtf8(cp437);
    if (transcriptOut_) {
        // Cleared so that an EPIPE left by some earlier call is not taken for this write's.
        errno = 0;
        transcriptOut_->write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
        // Standard output closed by its reader ends the run as the signal would; any other
        // failure there fails the run at its end.
        if (!*transcriptOut_ && errno == EPIPE)
            noteInterruption(SIGPIPE);
        else if (!*transcriptOut_)
            noteStandardOutputError(errno);
        checkInterruption();
    } else
        transcript_ += utf8;
}

void HeadlessHost::tileBegins(const platform::TileInfo& tile) {
    RecordingHost::tileBegins(tile);
    progress_.tileBegins(tile, clock_);
}

bool HeadlessHost::finish() {
    if (transcriptOut_) {
        errno = 0;
        transcriptOut_->flush();
        if (!*transcriptOut_ && errno == EPIPE)
            noteInterruption(SIGPIPE);
        else if (!*transcriptOut_)
            noteStandardOutputError(errno);
    }
    // The last tone plays out after the program has ended; an interrupted run ends at once.
    double endSeconds = clock_;
    // With the clock at 12.0 and queued tones lasting until 12.5, a normal run ends at 12.5 and an
    // interrupted one at 12.0.
    if (pendingInterruption() == 0)
        endSeconds = std::max(endSeconds, platform::speakerQueueEndSeconds());
    progress_.end(endSeconds);
    return finishRecordings(endSeconds);
}

} // namespace hostio
