// The web page's front end of pelundo3.
//
// Supports:
//  [x] The emulated screen on the page's canvas: every mode, shown at most once per animation
//      frame; a frame that must be seen (the ending's blink) is shown at once and stays up for
//      two animation frames.
//  [x] Keys typed on the canvas (the page turns them into code page 437 key texts) into the
//      15-key buffer; a key script typed as a headless run types it, for scripted runs.
//  [x] The speaker through the page's AudioWorklet, rendered by the band-limited synthesizer
//      a lead ahead of what has played that follows how late the page has been (nothing
//      ahead while the clock stands in settled silence); the machine clock follows the samples
//      played.
//  [x] The WAV and the MIDI file of what was played and the tone log, for the page's downloads.
//  [x] Progress for the page: elapsed playback time, tile N of M (as the scan announces them).
//  [x] A stop asked by the page unwinds the program from its current wait (HostQuit).
//  [x] The English guide's step (what is asked, which keys answer it) for the page's panel
//      and its on-screen keypad.

#include "host/web/page/web_host.h"
#include "platform/base/attached_host.h"
#include "platform/machine/front_end_calls.h"

#include "host/common/run_program.h"
#include "host/web/page/page_bridge.h"
#include "platform/base/text.h"
#include "platform/display/display.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace hostio {

namespace {

// How long a wait sleeps at most when nothing happens on the page; the worklet's progress
// wakes it far more often while sound plays.
constexpr double idleWaitMs = 50;

// The page's recordings: the WAV and the MIDI file it offers for download.
RecordingOutputs pageOutputs(const std::filesystem::path& wavPath,
                             const std::filesystem::path& midiPath) {
    RecordingOutputs outputs;
    outputs.wavPath = wavPath;
    outputs.music.midiPath = midiPath;
    return outputs;
}

// Where the clock runs to while the program is not in a tone wait: to the end of the queued
// sound; with nothing to play it stands (nullopt).
std::optional<double> clockTargetOutsideToneWaits() {
    double queueEnd = platform::speakerQueueEndSeconds();
    if (queueEnd > platform::host().clockSeconds())
        return queueEnd;
    return std::nullopt;
}

} // namespace

WebHost::WebHost(std::vector<ScriptKey> script, const std::filesystem::path& wavPath,
                 const std::filesystem::path& midiPath)
    : RecordingHost(pageOutputs(wavPath, midiPath)), script_(KeyScript(script)) {}

WebHost::~WebHost() = default;

void WebHost::serviceThePage(std::optional<double> clockTargetSeconds) {
    if (page::stopRequested())
        throw HostQuit{0};
    std::uint8_t keys[64];
    const std::size_t length =
        page::takeKeys(keys, sizeof keys, clockSeconds(), feed_.feedSampleOf(clockSeconds()));
    for (std::size_t at = 0; at < length && at + 1 + keys[at] <= length; at += 1 + keys[at])
        platform::typeKey(platform::Text(reinterpret_cast<const char*>(keys + at + 1),
                                         keys[at])); // a full buffer drops it
    const double fewestQueued = page::fewestQueuedSamples();
    feed_.playedSamples(static_cast<std::uint64_t>(page::playedSamples()),
                        fewestQueued < 0 ? std::nullopt
                                         : std::optional(static_cast<std::uint64_t>(fewestQueued)));
    if (clockTargetSeconds)
        feed_.advanceClockTo(*clockTargetSeconds);
    else
        feed_.holdClock();
    std::vector<float>& rendered = feed_.takeRendered();
    if (!rendered.empty() || feed_.mayRunDry() != postedMayRunDry_) {
        page::postSamples(rendered.data(), rendered.size(), feed_.mayRunDry());
        postedMayRunDry_ = feed_.mayRunDry();
        feed_.clearRendered();
    }
    recordTo(exitSeconds_ ? *exitSeconds_ : clockSeconds());
    showFrameIfDue(false);
}

void WebHost::typeDueScriptKeys(double untilSeconds) {
    script_.typeDue(untilSeconds, [this](double) { return clockSeconds(); });
}

void WebHost::idle(platform::IdleReason reason, double untilSeconds) {
    const bool scriptKeyTimed = script_.nextIsTimed();
    const double nextDue = script_.nextDueSeconds();
    if (reason == platform::IdleReason::Time) {
        // The clock stops at a timed key's time, so that it is typed exactly then.
        serviceThePage(std::min(untilSeconds, nextDue));
        typeDueScriptKeys(clockSeconds());
        if (clockSeconds() < untilSeconds)
            page::pageWait(idleWaitMs);
        return;
    }
    typeDueScriptKeys(clockSeconds());
    if (!platform::keyWaiting() && script_.typeUntimed(clockSeconds()))
        return;
    // The clock runs on to a scripted key's time, or while sound plays; otherwise it stands.
    serviceThePage(scriptKeyTimed ? std::optional<double>(nextDue) : clockTargetOutsideToneWaits());
    typeDueScriptKeys(clockSeconds());
    if (!platform::keyWaiting())
        page::pageWait(idleWaitMs);
}

void WebHost::pumpKeys() {
    serviceThePage(clockSeconds()); // hands over what is due, never moves the clock
    typeDueScriptKeys(clockSeconds());
}

void WebHost::keyWaitBegins(const platform::Display& screen) {
    screen_ = &screen;
    showFrameIfDue(true);
    RecordingHost::keyWaitBegins(screen);
    guide_.keyWaitBegins();
    showGuideIfChanged();
    page::keyWait(true);
}

void WebHost::showGuideIfChanged() {
    if (guide_.changes() == guideShown_)
        return;
    guideShown_ = guide_.changes();
    const GuideStep& step = guide_.step();
    page::guideStep(step.id, step.english, static_cast<int>(step.keys), step.letters,
                    guide_.answerRefused());
}

void WebHost::exitBegins(const platform::Display& screen) {
    screen_ = &screen;
    exitSeconds_ = clockSeconds();
    showFrameIfDue(true);
    RecordingHost::exitBegins(screen);
}

void WebHost::showFrameIfDue(bool force) {
    if (!screen_ || screen_->changeCount() == shownChange_)
        return;
    const double frame = page::animationFrames();
    if (frame < holdUntilFrame_ || (!force && frame == shownAtFrame_))
        return;
    int width = 0;
    int height = 0;
    shownChange_ = screen_->changeCount();
    screen_->render(frame_, width, height);
    page::showFrame(frame_.data(), width, height);
    shownAtFrame_ = frame;
}

void WebHost::frameReady(const platform::Display& screen, platform::FrameUrgency urgency) {
    RecordingHost::frameReady(screen, urgency);
    screen_ = &screen;
    if (urgency != platform::FrameUrgency::MustBeSeen)
        return; // shown by the next wait
    // The frame before may itself have to stay up a while longer.
    while (page::animationFrames() < holdUntilFrame_) {
        serviceThePage(clockTargetOutsideToneWaits());
        page::pageWait(idleWaitMs);
    }
    showFrameIfDue(true);
    // Two animation frames: whatever the phase of the display, one whole frame shows it.
    holdUntilFrame_ = page::animationFrames() + 2;
}

void WebHost::consoleOutput(std::string_view cp437) {
    page::keyWait(false);
    std::string utf8 = platform::cp437ToUtf8(cp437);
    page::consoleText(utf8.data(), utf8.size());
    guide_.consoleOutput(cp437);
    showGuideIfChanged();
}

void WebHost::speakerEvent(const platform::SpeakerEvent& event) {
    feed_.apply(event);
    RecordingHost::speakerEvent(event);
}

void WebHost::toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                            int errorNumber) {
    RecordingHost::toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
    // The scan opens with one silent tone, from which its time counts; every later request
    // belongs to the tile announced last (a strip's rest to the strip's last tile).
    if (scanStartSeconds_ < 0)
        scanStartSeconds_ = timeSeconds;
    page::toneRequested(toneLog().lines().back().c_str(), timeSeconds - scanStartSeconds_,
                        tile_.number, tile_.count);
}

void WebHost::warn(std::string_view message) {
    std::string line = "pelundo3: " + std::string(message);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void WebHost::tileBegins(const platform::TileInfo& tile) {
    tile_ = tile;
    RecordingHost::tileBegins(tile);
    guide_.tileBegins();
    showGuideIfChanged();
}

bool WebHost::finish(std::string& error) {
    const double endSeconds =
        std::max(exitSeconds_ ? *exitSeconds_ : clockSeconds(), platform::speakerQueueEndSeconds());
    return finishRecordings(endSeconds, error);
}

} // namespace hostio
