#pragma once
// Folder platform/base/: what it may include is in the table of docs/layout.md.
// The one interface between the emulated PC and the real computer. Each front end in host/
// implements it; nothing in platform/ or the program includes a front-end header.
//
// All calls come from the program's single thread.

#include "platform/base/host_types.h"

#include <cstdio>
#include <string_view>

namespace platform {

class Display;

class Host {
  public:
    virtual ~Host() = default;

    // Machine time in seconds since the program started; never decreases.
    virtual double clockSeconds() = 0;

    // The program is busy-waiting. For IdleReason::Time the host returns once the clock has
    // reached untilSeconds (it may return earlier; the caller loops). For IdleReason::Key it
    // returns after giving the user a chance to type (untilSeconds is +infinity then).
    virtual void idle(IdleReason reason, double untilSeconds) = 0;

    // Lets keys that are due reach the keyboard buffer; never waits. Called by pollKey.
    virtual void pumpKeys() = 0;

    // A key wait of the program begins (the program's waitForKey and the exit wait); `screen`
    // shows the screen as the user sees it while waiting.
    virtual void keyWaitBegins(const Display& screen) = 0;

    // The exit sequence begins, before its wait and before the start mode is restored: `screen`
    // still shows how the program left it.
    virtual void exitBegins(const Display& screen) = 0;

    // The emulated screen changed; `screen` can render it. The same object is passed every
    // time (the machine's one display, reset in place), so a host may keep a pointer to it.
    virtual void frameReady(const Display& screen, FrameUrgency urgency) = 0;

    // Text the program wrote to the console, as code page 437 bytes, in order; '\f' stands for
    // a screen clear. Echoed keys of the line editor arrive here too.
    virtual void consoleOutput(std::string_view cp437) = 0;

    // The speaker's output changes (see SpeakerEvent).
    virtual void speakerEvent(const SpeakerEvent& event) = 0;

    // One playTone call, as the program made it; errorNumber is 0 when it succeeded.
    virtual void toneRequested(double timeSeconds, int frequencyHz, float durationTicks,
                               int errorNumber) = 0;

    // A tile of the scan begins (see TileInfo). For displays of where the music is; it never
    // changes what the program does.
    virtual void tileBegins(const TileInfo& tile) { (void)tile; }

    // True when console input or output counts as redirected (no "press a key" at exit).
    virtual bool consoleRedirected() = 0;

    // A notice for the user outside the emulated screen (work that could not be saved), as
    // one line on standard error.
    virtual void warn(std::string_view message) {
        std::fprintf(stderr, "pelundo3: %.*s\n", static_cast<int>(message.size()), message.data());
    }
};

} // namespace platform
