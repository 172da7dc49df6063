// One thread kept for the writers' side work (building maps, preparing the next block of a picture)
// while the calling thread writes: starting a thread for every file weighed as much as writing a small
// file (BENCHMARKS.md).
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace background {

// Runs a job on the kept thread, or on the calling thread when that thread is busy with another caller's
// job or none could be started. Wait() (and the destructor) return once the job has finished; an error
// the job raised is raised again by Wait().
class TJob {
public:
    explicit TJob(std::function<void()> Work);
    ~TJob();
    TJob(const TJob&) = delete;
    TJob& operator=(const TJob&) = delete;

    void Wait();

    struct TState;

private:
    std::shared_ptr<TState> FState;
};

} // namespace background
