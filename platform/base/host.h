#pragma once
// Folder platform/base/: may use the standard library only.
// The one interface between the emulated PC and the real computer. Each front end in host/
// implements it; nothing in platform/ or the program includes a front-end header.
//
// All calls come from the program's single thread.

#include "platform/base/text.h"

#include <cstdio>
#include <string_view>

namespace platform {

class Display;

// The interval timer's input clock, and the period that meters tone lengths and the tone
// queue's slack: the program asks for its next tone within one period of the queue's end.
constexpr double pitClockHz = 1193180.0;
constexpr double timerPeriodSeconds = 2048.0 / pitClockHz;

// What the program is waiting for when it calls Host::idle.
enum class IdleReason {
    Key,  // a key wait, a prompt or the exit wait: the host may type a key
    Time, // a tone wait: only the clock has to move
};

// What made a frame worth showing.
enum class FrameUrgency {
    Changed,    // the screen changed; show it when convenient (at most one display frame late)
    MustBeSeen, // show this exact frame for at least one displayed frame before returning
};

// One change of the speaker's output, in machine time. A square wave of frequencyHz starts at
// timeSeconds (0 Hz means silence); with cancelLater, every change announced earlier for a
// later time is void.
struct SpeakerEvent {
    double timeSeconds = 0;
    double frequencyHz = 0;
    bool cancelLater = false;
};

// Where the music is: a tile of the scan, announced by the tile scanner when it begins the
// tile's pixel work (the tile's tone is the next one it requests). The rectangle is in screen
// pixels, top-left corner and size; it may reach past the screen's edge, as the scan does.
struct TileInfo {
    int number = 0; // 1 for the first tile of the scan
    int count = 0;  // tiles in the scan plan; 0 when the plan's loops cannot be counted
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double durationFactor = 1; // the live controls in effect for this tile
    int octave = 5;
};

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

// The host the machine talks to. Set by the front end before the program starts; until then
// (and in the companion tools) a NullHost stands in (platform/base/null_host.h).
void attachHost(Host& host);
void detachHost();
Host& host();

// What a front end may call on the machine, besides answering the Host calls above. These are
// the only ways in: the program's state and the machine's parts stay behind them.

// Types a key into the keyboard buffer, as the user's keystroke; false when the buffer was full
// and the key was dropped, as on the PC. Key texts: platform/base/keys.h.
bool typeKey(const Text& key);

// True when a typed key waits in the keyboard buffer.
bool keyWaiting();

// Machine time at which every tone queued so far has played (a past time, or 0, when none is).
double speakerQueueEndSeconds();

// The program's tile scanner tells the attached host that a tile of the scan begins.
void announceTile(const TileInfo& tile);

} // namespace platform
