#include "audio/synth_workers.h"

#include <csignal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if !defined(__EMSCRIPTEN__)
#include <pthread.h>
#endif

namespace audio {

SynthWorkers::SynthWorkers(int count, Job& job) : job_(job) {
#if !defined(__EMSCRIPTEN__)
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this] { run(); });
#else
    (void)count;
#endif
}

SynthWorkers::~SynthWorkers() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void SynthWorkers::open() {
    open_.store(true);
    generation_.fetch_add(1);
    // A worker counts itself asleep before it last looks at the generation: one that the
    // count misses sees the new generation and does not sleep.
    if (sleeping_.load() > 0) {
        { std::lock_guard<std::mutex> hold(lock_); }
        wake_.notify_all();
    }
}

void SynthWorkers::close() {
    open_.store(false);
    // A worker counts itself in before it looks at open_: once the count is 0 after the store
    // above, no worker is inside and none can enter this job.
    std::uint32_t spins = 0;
    while (inside_.load() != 0)
        pause(spins);
}

void SynthWorkers::pause(std::uint32_t& spins) {
    if (++spins % 1024 == 0) {
        std::this_thread::yield();
        return;
    }
#if defined(__SSE2__)
    _mm_pause();
#endif
}

void SynthWorkers::run() {
#if !defined(__EMSCRIPTEN__)
    // Signals are the program's thread's to take.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    pthread_setname_np(pthread_self(), "synth worker");
#endif
    std::uint64_t seen = 0;
    for (;;) {
        // Awake for a while: the next job of a run finds this thread ready.
        auto until = std::chrono::steady_clock::now() + awake;
        std::uint32_t spins = 0;
        while (generation_.load() == seen && !stopping_.load()) {
            pause(spins);
            if (spins % 256 == 0 && std::chrono::steady_clock::now() >= until)
                break;
        }
        if (generation_.load() == seen) {
            std::unique_lock<std::mutex> hold(lock_);
            sleeping_.fetch_add(1);
            wake_.wait(hold, [&] { return stopping_.load() || generation_.load() != seen; });
            sleeping_.fetch_sub(1);
        }
        if (stopping_.load())
            return;
        seen = generation_.load();
        inside_.fetch_add(1);
        if (open_.load())
            job_.work();
        inside_.fetch_sub(1);
    }
}

} // namespace audio
