// The SDL2 front end of pelundo3.
//
// Supports:
//  [x] The emulated screen in a window titled "PELUNDO3": text mode and every graphics mode,
//      4:3 like a PC monitor, sharp (whole-number factors when they fit, else nearest-neighbour,
//      never blurred), resizable; Alt+Enter toggles fullscreen (also on a bare X server).
//  [x] The blinking underline text cursor in the start text mode (an overlay, never in
//      screenshots).
//  [x] Frames shown while the program waits, at most one per refresh; a frame that must be
//      seen (the ending's blink) is shown at once and held for at least one displayed frame.
//  [x] Ctrl+F5 saves the emulated screen at its own resolution as pelundo3-NNNN.png in the
//      current directory, never replacing a file.
//  [x] Typed characters in code page 437 (accents included), Enter, Backspace, Esc, Tab,
//      arrows, Home, End, Ins, Del, PgUp, PgDn, F1-F12, Ctrl+letter (Ctrl+C is byte 3).
//      Host keys never reach the program.
//  [x] The speaker on the sound device (48 kHz, 2 ms buffers, its thread in real time where
//      the system allows), lock-free hand-over to the audio callback; the machine clock is
//      the device's sample count. Without a device the program runs silent at the right pace
//      and says so once.
//  [x] --wav, --tones and --screens, finished when the program ends or the window closes;
//      --midi, --audio, --roll and --tiles as headless (docs/music.md).
//  [x] Where the music is: while the picture plays the title shows the playback's elapsed
//      time and "tile N of M"; Ctrl+F6 toggles a thin frame around the tile being played,
//      drawn over the picture, never into display memory (Ctrl+F5 and --screens never show it).
//  [x] Pause (Ctrl+F7): the sound fades out and the machine clock stands until it goes on from
//      the same sample; volume down, up and mute (Ctrl+F8, Ctrl+F9, Ctrl+F10) on what the device
//      plays only, kept between runs in the user's config folder. Recordings never change.
//  [x] F1 shows an English rendering of the question asked and of the keys, over the screen
//      (never in display memory).
//  [x] A picture dropped on the window is played by the next run (as `pelundo3 PICTURE`),
//      which starts when this one has ended.
//  [x] Closing the window ends the run at once (HostQuit), with the outputs finished.
//  [ ] No mouse, no joystick, no on-screen menus: the program uses none.

#include "host/sdl/sdl_host.h"

#include "host/common/run_program.h"
#include "host/common/wav_recorder.h"
#include "host/sdl/help_overlay.h"
#include "host/sdl/key_translation.h"
#include "host/sdl/screenshot_file.h"
#include "host/sdl/text_cursor.h"
#include "platform/base/host.h"
#include "platform/display/display.h"
#include "platform/machine/front_end_calls.h"
#include "util/png_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <thread>

namespace hostio {

namespace {

// Below this much time left in a tone wait, the wait sleeps 0.1 ms at a time instead of 1 ms,
// so that the next tone is queued before the sounding one ends (a 1 ms sleep may take well
// over 1 ms). It sleeps rather than spins: on a busy computer the scheduler wakes a thread
// that slept at once, while one that spun has used up its share and waits for the others.
constexpr double fineWaitSeconds = 0.003;
// Time kept free beyond the cost of showing a frame before the program must queue a tone.
constexpr double presentMarginSeconds = 0.003;

} // namespace

SdlHost::SdlHost(const CommandLine& options)
    : RecordingHost(recordingOutputs(options)), options_(options),
      answers_(KeyScript{}, options.answers) {
    counterHz_ = static_cast<double>(sdl().SDL_GetPerformanceFrequency());
    std::string reason;
    if (!window_.open(reason))
        throw HostFailure{"cannot open a window (" + reason +
                          "); run it without one with --headless"};
    settingsPath_ = windowSettingsPath();
    if (settingsPath_)
        settings_ = loadWindowSettings(*settingsPath_);
    audio_.setVolume(settings_.muted ? 0 : settings_.volume);
    if (!audio_.open(reason))
        std::cerr << "pelundo3: no sound device (" << reason << "); playing silently\n";
    else if (wav()) {
        // The WAV replays the changes as the callback took them, so that it holds exactly
        // what the device played, even where a change reached the device late.
        feedWavFromDevice();
        audio_.recordApplied(true);
    }
    sdl().SDL_StartTextInput();
    startCounter_ = counterNow();
}

SdlHost::~SdlHost() {
    sdl().SDL_StopTextInput();
}

double SdlHost::secondsBetween(std::uint64_t from, std::uint64_t to) const {
    return static_cast<double>(to - from) / counterHz_;
}

double SdlHost::deviceClockSeconds() {
    if (audio_.isOpen())
        return audio_.clockSeconds();
    silentClockSeconds_ =
        std::max(silentClockSeconds_, secondsBetween(startCounter_, counterNow()) - pausedSeconds_);
    return silentClockSeconds_;
}

// A wait for a moment ends at that moment in machine time, however late the computer let the
// program run again, as long as the device can still sound a change there exactly: until the
// program hands over its next change (or waits again), the clock reads the awaited moment, or
// the earliest moment the device can still place a change at exactly. So a tone queued behind
// the sounding one starts exactly where that one ends, as on a PC, unless the device has
// already played past that end; and no change reaches the device too late on that account.
double SdlHost::clockSeconds() {
    double device = deviceClockSeconds();
    if (awaitedSeconds_ && device >= *awaitedSeconds_) {
        double earliest = audio_.isOpen() ? audio_.earliestExactSeconds() : *awaitedSeconds_;
        // A wait for the tone queue (the queued sound ends a timer period after the awaited
        // moment) whose next tone can no longer follow without a gap.
        double queueEnd = platform::speakerQueueEndSeconds();
        if (earliest > queueEnd && queueEnd >= *awaitedSeconds_ + platform::timerPeriodSeconds / 2)
            ++lateWakeups_;
        heldSeconds_ = std::max({*awaitedSeconds_, earliest, machineSeconds_});
        awaitedSeconds_.reset();
    }
    machineSeconds_ = std::max(machineSeconds_, heldSeconds_ ? *heldSeconds_ : device);
    return machineSeconds_;
}

void SdlHost::releaseClock() {
    awaitedSeconds_.reset();
    heldSeconds_.reset();
}

void SdlHost::idle(platform::IdleReason reason, double untilSeconds) {
    releaseClock();
    if (reason == platform::IdleReason::Time)
        awaitedSeconds_ = untilSeconds;
    pumpEvents();
    recordPlayedSound();
    if (reason == platform::IdleReason::Key) {
        if (!platform::keyWaiting())
            answers_.typeUntimed(machineSeconds_);
        presentIfDue(std::numeric_limits<double>::infinity());
        sdl().SDL_Delay(1);
        return;
    }
    presentIfDue(std::min(untilSeconds, toneDeadlineSeconds()));
    if (untilSeconds - deviceClockSeconds() > fineWaitSeconds)
        sdl().SDL_Delay(1);
    else
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void SdlHost::pumpKeys() {
    releaseClock();
    pumpEvents();
    presentIfDue(toneDeadlineSeconds());
}

double SdlHost::toneDeadlineSeconds() {
    // While sound is queued, the program must ask for the next tone within one timer period
    // of the queue's end (past that deadline nothing more fits before it).
    double queueEnd = platform::speakerQueueEndSeconds();
    if (queueEnd <= deviceClockSeconds())
        return std::numeric_limits<double>::infinity();
    return queueEnd - platform::timerPeriodSeconds;
}

void SdlHost::keyWaitBegins(const platform::Display& screen) {
    screen_ = &screen;
    guide_.keyWaitBegins();
    if (playing_) {
        playing_ = false; // the scan has ended: the program waits before its final save
        showWhereTheMusicIs();
    }
    presentIfDue(std::numeric_limits<double>::infinity());
    RecordingHost::keyWaitBegins(screen);
    answers_.keyWaitBegins(machineSeconds_);
}

void SdlHost::exitBegins(const platform::Display& screen) {
    screen_ = &screen;
    guide_.keyWaitBegins();
    if (playing_) {
        playing_ = false;
        showWhereTheMusicIs();
    }
    presentIfDue(std::numeric_limits<double>::infinity());
    RecordingHost::exitBegins(screen);
}

void SdlHost::frameReady(const platform::Display& screen, platform::FrameUrgency urgency) {
    RecordingHost::frameReady(screen, urgency);
    screen_ = &screen;
    if (urgency != platform::FrameUrgency::MustBeSeen)
        return; // shown by the next wait
    // The frame before may itself have to stay up a while longer.
    while (counterNow() < holdUntilCounter_) {
        sdl().SDL_PumpEvents();
        sdl().SDL_Delay(1);
    }
    present();
    // Two refresh periods: whatever the phase of the monitor, one whole frame shows it.
    holdUntilCounter_ = lastPresentCounter_ +
                        static_cast<std::uint64_t>(2 * window_.refreshPeriodSeconds() * counterHz_);
}

void SdlHost::speakerEvent(const platform::SpeakerEvent& event) {
    releaseClock();
    // The device first: the time from reading the clock to the hand-over is what the sound
    // timeline's delay must cover, so the recordings' work comes after it.
    if (audio_.isOpen() && !audio_.push(event) && !droppedChangeReported_) {
        std::cerr << "pelundo3: the sound device does not keep up; some sound is lost\n";
        droppedChangeReported_ = true;
    }
    tiles_.speakerEvent(event);
    RecordingHost::speakerEvent(event); // the WAV too, when there is no device
}

void SdlHost::recordPlayedSound() {
    // Without a device the WAV takes the speaker's changes and renders up to the clock.
    recordTo(machineSeconds_);
    if (!wav() || !audio_.isOpen())
        return;
    // Every change the callback took before rendering `handed` samples is reported by now.
    std::uint64_t handed = audio_.handedSamples();
    replayAppliedChanges();
    wav()->renderToSample(handed);
}

void SdlHost::replayAppliedChanges() {
    while (auto change = audio_.takeApplied()) {
        wav()->renderToSample(change->renderedSamples);
        wav()->apply(change->event);
    }
}

void SdlHost::toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                            int errorNumber) {
    RecordingHost::toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
    tiles_.toneRequested(timeSeconds, frequencyHz, durationTicks, errorNumber);
}

void SdlHost::tileBegins(const platform::TileInfo& tile) {
    guide_.tileBegins();
    tiles_.tileBegins(machineSeconds_, tile);
    RecordingHost::tileBegins(tile);
    playing_ = true;
}

void SdlHost::showWhereTheMusicIs() {
    double now = machineSeconds_;
    const music::PlayedTile* tile = playing_ ? tiles_.tileAt(now) : nullptr;
    const music::PlayedTile* first = tiles_.tiles().empty() ? nullptr : &tiles_.tiles().front();
    long second = tile && first ? static_cast<long>(now - first->startSeconds) : -1;
    bool frame = tile && tileFrameWanted_;
    bool paused = paused_;
    if (tile == shownTile_ && second == shownSecond_ && frame == shownFrame_ &&
        paused == shownPaused_)
        return;
    // The frame is drawn with the next frame shown, within the waits' budget.
    if (frame != shownFrame_ || (frame && tile != shownTile_))
        overlayChanged_ = true;
    shownTile_ = tile;
    shownSecond_ = second;
    shownFrame_ = frame;
    shownPaused_ = paused;
    const char* pausedNote = paused ? " - paused" : "";
    if (!tile) {
        window_.setTitle(std::string("PELUNDO3") + pausedNote);
        window_.setFrame(0, 0, 0, 0);
    } else {
        char title[96];
        if (tile->tile.count > 0)
            std::snprintf(title, sizeof title, "PELUNDO3 - %ld:%02ld - tile %d of %d%s",
                          second / 60, second % 60, tile->tile.number, tile->tile.count,
                          pausedNote);
        else
            std::snprintf(title, sizeof title, "PELUNDO3 - %ld:%02ld - tile %d%s", second / 60,
                          second % 60, tile->tile.number, pausedNote);
        window_.setTitle(title);
        if (frame)
            window_.setFrame(tile->tile.x, tile->tile.y, tile->tile.width, tile->tile.height);
        else
            window_.setFrame(0, 0, 0, 0);
    }
}

bool SdlHost::finish(RunEnding ending) {
    std::string error;
    if (settingsChanged_ && settingsPath_ && !saveWindowSettings(*settingsPath_, settings_, error))
        std::cerr << "pelundo3: the volume is not kept for the next run (" << error << ")\n";
    double endSeconds = std::max(machineSeconds_, deviceClockSeconds());
    if (ending == RunEnding::ProgramEnded)
        endSeconds = std::max(endSeconds, platform::speakerQueueEndSeconds());
    if (wav() && audio_.isOpen()) {
        // The device stops here; what it never took belongs to the recording all the same.
        audio_.close();
        replayAppliedChanges();
    }
    AudioStatistics sound = audio_.statistics();
    if (const char* wanted = std::getenv("PELUNDO3_SOUND_STATISTICS"); wanted && *wanted == '1') {
        std::cerr << "pelundo3: sound: " << sound.callbacks << " buffers, " << sound.underruns
                  << " underruns, " << sound.lateChanges << " late changes (shifting "
                  << sound.shiftedSamples << " samples), " << lateWakeups_ << " late wake-ups, "
                  << sound.droppedChanges << " dropped; least lead ";
        if (sound.leastLeadSamples)
            std::cerr << std::lround(*sound.leastLeadSamples) << " samples";
        else
            std::cerr << "none (no change)";
        std::cerr << "; sound thread at "
                  << (sound.schedulingKnown ? sound.scheduling.describe() : "unknown") << '\n';
    }
    std::uint64_t late = sound.lateChanges + lateWakeups_;
    if (late > 0)
        std::cerr << "pelundo3: the computer was too busy for " << late
                  << (late == 1 ? " sound change" : " sound changes") << " to be played on time\n";
    return finishRecordings(endSeconds);
}

void SdlHost::pumpEvents() {
    SDL_Event event;
    while (sdl().SDL_PollEvent(&event))
        handleEvent(event);
    if (paused_)
        holdWhilePaused();
    if (quitRequested_)
        throw HostQuit{0};
    showWhereTheMusicIs();
    showHelpIfChanged();
    if (redrawWanted_) {
        redrawWanted_ = false;
        window_.redraw();
    }
}

void SdlHost::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        quitRequested_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            quitRequested_ = true;
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            redrawWanted_ = true;
        break;
    case SDL_KEYDOWN:
        handleKeyDown(event.key);
        break;
    case SDL_DROPFILE:
        // Read when the next run starts, not now: decoding it here could hold up the music.
        if (event.drop.file) {
            dropped_ = std::filesystem::path(event.drop.file);
            sdl().SDL_free(event.drop.file);
            std::cerr << "pelundo3: the next run plays " << dropped_->string() << '\n';
        }
        break;
    case SDL_TEXTINPUT:
        // Keys typed while paused wait in the keyboard buffer until the program goes on.
        for (const platform::Text& key : keysOfTypedText(event.text.text))
            platform::typeKey(key); // a full buffer drops it, as on the PC
        break;
    default:
        break;
    }
}

void SdlHost::holdWhilePaused() {
    showWhereTheMusicIs();
    showHelpIfChanged();
    window_.redraw();
    while (paused_ && !quitRequested_) {
        SDL_Event event;
        if (sdl().SDL_WaitEventTimeout(&event, 100))
            handleEvent(event);
        showWhereTheMusicIs();
        showHelpIfChanged();
        if (redrawWanted_) {
            redrawWanted_ = false;
            window_.redraw();
        }
    }
}

void SdlHost::setPaused(bool paused) {
    if (paused == paused_)
        return;
    paused_ = paused;
    audio_.setPaused(paused);
    if (paused)
        pausedSinceCounter_ = counterNow();
    else
        pausedSeconds_ += secondsBetween(pausedSinceCounter_, counterNow());
    shownHelpChanges_ = ~std::uint64_t{0}; // the help tells whether it is paused
}

void SdlHost::changeVolume(int steps, bool toggleMute) {
    if (toggleMute) {
        settings_.muted = !settings_.muted;
    } else {
        settings_.volume = std::clamp(settings_.volume + steps, 0, SdlAudioOutput::volumeSteps);
        settings_.muted = false;
    }
    settingsChanged_ = true;
    audio_.setVolume(settings_.muted ? 0 : settings_.volume);
    shownHelpChanges_ = ~std::uint64_t{0};
}

void SdlHost::showHelpIfChanged() {
    bool wanted = helpWanted_;
    if (!wanted && !shownHelp_)
        return;
    if (wanted == shownHelp_ && guide_.changes() == shownHelpChanges_)
        return;
    shownHelp_ = wanted;
    shownHelpChanges_ = guide_.changes();
    if (!wanted) {
        window_.setHelp({});
    } else {
        HelpState state{guide_.step(), guide_.answerRefused(), paused_, settings_.muted,
                        settings_.volume};
        window_.setHelp(helpPanel(helpLines(state)));
    }
    overlayChanged_ = true;
    redrawWanted_ = true;
}

void SdlHost::handleKeyDown(const SDL_KeyboardEvent& key) {
    KeyMeaning meaning = translateKeyDown(key.keysym.sym, key.keysym.mod);
    switch (meaning.action) {
    case HostAction::ToggleFullscreen:
        if (!key.repeat)
            window_.toggleFullscreen();
        return;
    case HostAction::SaveScreenshot:
        if (!key.repeat)
            saveScreenshot();
        return;
    case HostAction::ToggleTileFrame:
        if (!key.repeat) {
            tileFrameWanted_ = !tileFrameWanted_;
            showWhereTheMusicIs();
        }
        return;
    case HostAction::TogglePause:
        if (!key.repeat)
            setPaused(!paused_);
        return;
    case HostAction::VolumeDown:
        changeVolume(-1, false);
        return;
    case HostAction::VolumeUp:
        changeVolume(+1, false);
        return;
    case HostAction::ToggleMute:
        if (!key.repeat)
            changeVolume(0, true);
        return;
    case HostAction::ToggleHelp:
        if (!key.repeat)
            helpWanted_ = !helpWanted_;
        return;
    case HostAction::None:
        break;
    }
    if (!meaning.key.empty())
        platform::typeKey(meaning.key);
}

void SdlHost::presentIfDue(double budgetEndSeconds) {
    if (!screen_)
        return;
    std::optional<ScreenRect> cursor =
        textCursorRect(*screen_, secondsBetween(startCounter_, counterNow()));
    if (screen_->changeCount() == shownChange_ && cursor == shownCursor_ && !overlayChanged_)
        return;
    std::uint64_t now = counterNow();
    if (now < holdUntilCounter_ ||
        secondsBetween(lastPresentCounter_, now) < window_.refreshPeriodSeconds())
        return;
    if (budgetEndSeconds - deviceClockSeconds() < presentCostNow(now) + presentMarginSeconds)
        return;
    present();
}

// The worst cost is forgotten with time, by half every second, not with frames shown: one
// slow frame (the first of a new size, a driver compiling its shaders on a cold start) would
// otherwise keep the budget shut for as long as the music plays, when no frame is shown to
// forget it, and the picture would stand still until the ending.
double SdlHost::presentCostNow(std::uint64_t now) const {
    const double since =
        secondsBetween(presentCostAtCounter_, std::max(now, presentCostAtCounter_));
    return presentCostSeconds_ * std::exp2(-since);
}

void SdlHost::present() {
    std::uint64_t begin = counterNow();
    shownCursor_ = textCursorRect(*screen_, secondsBetween(startCounter_, counterNow()));
    window_.setOverlay(shownCursor_);
    if (screen_->changeCount() == shownChange_) {
        overlayChanged_ = false;
        window_.redraw(); // only the cursor's blink or the tile frame changed
    } else {
        shownChange_ = screen_->changeCount();
        overlayChanged_ = false;
        window_.show(*screen_);
    }
    lastPresentCounter_ = counterNow();
    // The worst cost of showing a frame seen lately, for the tone waits' budget: an average
    // would let every slower frame overrun it.
    presentCostSeconds_ =
        std::max(secondsBetween(begin, lastPresentCounter_), presentCostNow(lastPresentCounter_));
    presentCostAtCounter_ = lastPresentCounter_;
}

void SdlHost::saveScreenshot() {
    if (!screen_)
        return; // nothing has been shown yet
    RgbaImage image;
    screen_->render(image.pixels, image.width, image.height);
    std::string error;
    if (auto saved = saveNumberedScreenshot(std::filesystem::current_path(), image, error))
        std::cerr << "pelundo3: screenshot saved as " << saved->filename().string() << '\n';
    else
        std::cerr << "pelundo3: " << error << '\n';
}

} // namespace hostio
