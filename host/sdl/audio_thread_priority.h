#pragma once
// The sound device's thread runs ahead of every ordinary thread: a busy computer then never
// holds it long enough for the device to run dry.

#include <string>

namespace hostio {

// The real-time priority asked for: above every ordinary (time-shared) thread, below the
// sound servers that desktops run at their real-time limit, so that they still feed the card
// before this program.
inline constexpr int audioThreadRealTimePriority = 10;

// How the calling thread is scheduled.
struct ThreadScheduling {
    bool realTime = false; // SCHED_FIFO or SCHED_RR
    int priority = 0;      // the real-time priority, or the nice value of an ordinary thread
    std::string describe() const;
};

// Called on the sound device's thread. Unless it already runs in real time (SDL may have got
// that from the desktop's real-time service), asks the kernel for SCHED_FIFO at
// audioThreadRealTimePriority, and where that is refused for the highest nice value it grants.
// A refusal is quiet: the thread keeps what it had. Returns how the thread is scheduled now.
ThreadScheduling raiseAudioThreadPriority();

} // namespace hostio
