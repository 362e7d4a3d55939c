#pragma once
// The vocabulary of the interface between the emulated PC and the real computer
// (platform/base/host.h): the clock's constants and what the machine tells a host. The sound
// synthesis and the music exports speak it too, without the interface.

namespace platform {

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

} // namespace platform
