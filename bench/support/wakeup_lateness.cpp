// The machine's own lateness for a sound thread: a thread at the real-time priority the
// window's sound thread takes (SCHED_FIFO 10, where allowed) wakes every period on an absolute
// clock for the given seconds (or until it is sent SIGTERM or SIGINT) and counts the wake-ups that
// came late by more than one period, which for the window's 2 ms buffers would each be an underrun
// whatever the program did. scripts/soak runs it beside the window, so that the soak's underruns
// can be set against the stalls of the machine under the same load.
//
//   wakeup_lateness [SECONDS [PERIOD_US]]   (SECONDS 0 or none: until a signal; PERIOD_US 2000)

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopped = 0;

void stop(int) {
    stopped = 1;
}

// The machine's stolen time so far (the hypervisor running others), in clock ticks.
long long stolenTicks() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    long long field[8] = {};
    stat >> cpu;
    for (long long& value : field)
        stat >> value;
    return field[7];
}

double secondsOf(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    std::signal(SIGTERM, stop);
    std::signal(SIGINT, stop);
    const long periodNs = (argc > 2 ? std::atol(argv[2]) : 2000) * 1000L;
    sched_param priority{};
    priority.sched_priority = 10;
    const bool realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;

    const long long stolenBefore = stolenTicks();
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const double start = secondsOf(next);
    long long wakeups = 0, late = 0, lateTwice = 0;
    double worst = 0, worstAt = 0;
    constexpr std::size_t lateShown = 12; // the first late wake-ups, whose times are printed
    std::vector<double> lateAt;
    for (;;) {
        next.tv_nsec += periodNs;
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0 || stopped)
            break; // a signal ends the count before this wake-up, which it made early
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double lateness = secondsOf(now) - secondsOf(next);
        ++wakeups;
        if (lateness > periodNs * 1e-9) {
            ++late;
            if (lateAt.size() < lateShown)
                lateAt.push_back(secondsOf(now) - start);
            // The schedule goes on from now, as a device goes on from the buffer that came.
            next = now;
        }
        if (lateness > 2 * periodNs * 1e-9)
            ++lateTwice;
        if (lateness > worst) {
            worst = lateness;
            worstAt = secondsOf(now) - start;
        }
        if (seconds > 0 && secondsOf(now) - start >= seconds)
            break;
    }
    const long long stolen = stolenTicks() - stolenBefore;
    std::ostringstream when;
    for (std::size_t i = 0; i < lateAt.size(); ++i)
        when << (i ? " " : "") << static_cast<long long>(lateAt[i]);
    std::printf("wake-ups: %lld every %ld us (%s), %lld late by more than one period, %lld by "
                "more than two; worst %.2f ms at %.0f s; stolen %.2f s of CPU time meanwhile; "
                "late at (s): %s\n",
                wakeups, periodNs / 1000, realTime ? "SCHED_FIFO 10" : "not real-time", late,
                lateTwice, worst * 1e3, worstAt, static_cast<double>(stolen) / sysconf(_SC_CLK_TCK),
                when.str().c_str());
    return 0;
}
