#include "host/sdl/audio_thread_priority.h"

#include <algorithm>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hostio {

namespace {

ThreadScheduling currentScheduling(pid_t thread) {
    ThreadScheduling now;
    int policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    now.realTime = policy == SCHED_FIFO || policy == SCHED_RR;
    if (now.realTime) {
        sched_param param{};
        if (::sched_getparam(0, &param) == 0)
            now.priority = param.sched_priority;
    } else {
        now.priority = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    }
    return now;
}

} // namespace

std::string ThreadScheduling::describe() const {
    return (realTime ? "real-time priority " : "nice ") + std::to_string(priority);
}

ThreadScheduling raiseAudioThreadPriority() {
    // On Linux a thread is its own scheduling entity: pid 0 and its thread id name this thread.
    auto thread = static_cast<pid_t>(::syscall(SYS_gettid));
    if (currentScheduling(thread).realTime)
        return currentScheduling(thread);
    sched_param param{};
    param.sched_priority = audioThreadRealTimePriority;
    if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0) {
        // Refused (no privilege, no real-time budget): as far up as an ordinary thread may go,
        // the top nice value or the one the user's nice limit allows (20 - limit).
        auto id = static_cast<id_t>(thread);
        rlimit limit{};
        if (::setpriority(PRIO_PROCESS, id, -20) != 0 && ::getrlimit(RLIMIT_NICE, &limit) == 0 &&
            limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 20) {
            int allowed = 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
            if (allowed < ::getpriority(PRIO_PROCESS, id))
                ::setpriority(PRIO_PROCESS, id, allowed);
        }
    }
    return currentScheduling(thread);
}

} // namespace hostio
