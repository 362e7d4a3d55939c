#pragma once
// A few threads that take part in one job at a time beside the caller: the caller opens the
// job, does its own share, and closes it; each worker that wakes while it is open calls
// work() once. work() must end once the job has nothing left to claim, so close() returns
// when the caller's share and every worker inside are done. Between jobs a worker waits a
// little while awake, so that a run of jobs (a long recording's passes) does not pay for
// waking it each time, and then sleeps. The threads hold no memory beyond their stacks. Where there
// are no threads (the WebAssembly build) none is started and the caller does all the work.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace audio {

class SynthWorkers {
  public:
    class Job {
      public:
        virtual void work() = 0;

      protected:
        ~Job() = default;
    };

    // Starts count threads (none where there are no threads) that work on job.
    SynthWorkers(int count, Job& job);
    ~SynthWorkers();
    SynthWorkers(const SynthWorkers&) = delete;
    SynthWorkers& operator=(const SynthWorkers&) = delete;

    int count() const { return static_cast<int>(threads_.size()); }
    // The job's state is ready: workers may enter work() from now on.
    void open();
    // No worker enters work() any more; returns once none is inside it.
    void close();

    // Waits a moment in a spin on another thread's progress: a pause, and now and then the
    // processor given up, so that a busy machine runs the thread being waited for.
    static void pause(std::uint32_t& spins);

  private:
    // How long a worker stays awake after a job for the next one.
    static constexpr std::chrono::microseconds awake{500};

    void run();

    Job& job_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<std::uint64_t> generation_{0}; // counts the jobs opened
    std::atomic<int> sleeping_{0};             // workers asleep, or about to be
    std::atomic<bool> stopping_{false};
    std::atomic<bool> open_{false};
    std::atomic<int> inside_{0}; // workers inside work() or about to look at open_
    std::vector<std::thread> threads_;
};

} // namespace audio
