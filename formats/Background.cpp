/*
 * Hands jobs to a single thread that is started on first use, and runs a job inside the TJob
 * constructor when that thread cannot take it. Job and worker share a TState; on the worker's path
 * Error is stored before Done is set under FMutex, so a waiter that sees Done also sees the error.
 */
#include "Background.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace background {

struct TJob::TState {
    std::function<void()> Work;
    bool Done = false;
    std::exception_ptr Error;
};

namespace {

void Run(TJob::TState& State) {
    try {
        State.Work();
    } catch (...) {
        // An exception leaving the thread's function would end the program, so it is kept for
        // TJob::Wait().
        State.Error = std::current_exception();
    }
}

class TWorker {
public:
    static TWorker& Instance() {
        static TWorker Worker;
        return Worker;
    }

    // False when the job is not taken: the thread is busy or could not be started.
    bool Offer(const std::shared_ptr<TJob::TState>& State) {
        std::lock_guard Lock(FMutex);
        // FJob stays set until its job has finished, so it doubles as the busy flag.
        if (FJob || !Started())
            return false;
        FJob = State;
        FWake.notify_one();
        return true;
    }

    void Wait(TJob::TState& State) {
        std::unique_lock Lock(FMutex);
        FDone.wait(Lock, [&] { return State.Done; });
    }

    ~TWorker() {
        {
            std::lock_guard Lock(FMutex);
            FStop = true;
            FWake.notify_one();
        }
        if (FThread.joinable())
            FThread.join();
    }

private:
    TWorker() = default;

    // Called with the mutex held.
    bool Started() {
        if (FThread.joinable())
            return true;
        // A failed start is remembered and not tried again; later jobs run on their callers'
        // threads.
        if (FFailed)
            return false;
        try {
            FThread = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            FFailed = true;
        }
        return !FFailed;
    }

    void Loop() {
        std::unique_lock Lock(FMutex);
        for (;;) {
            FWake.wait(Lock, [this] { return FStop || FJob; });
            // A pending job goes before FStop, so an accepted job still runs during shutdown.
            if (!FJob)
                return;
            const std::shared_ptr<TJob::TState> Job = FJob;
            // Unlocked while working, so that Offer can refuse at once instead of blocking.
            Lock.unlock();
            Run(*Job);
            Lock.lock();
            Job->Done = true;
            FJob.reset();
            FDone.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake, FDone;
    std::shared_ptr<TJob::TState> FJob;
    std::thread FThread;
    bool FStop = false;
    bool FFailed = false;
};

} // namespace

TJob::TJob(std::function<void()> Work) : FState(std::make_shared<TState>()) {
    FState->Work = std::move(Work);
    if (!TWorker::Instance().Offer(FState)) {
        Run(*FState);
        FState->Done = true; // no other thread ever saw this job
    }
}

TJob::~TJob() {
    // Waiting here keeps whatever Work refers to alive until it ends; an error not collected by
    // Wait() is dropped.
    TWorker::Instance().Wait(*FState);
}

void TJob::Wait() {
    TWorker::Instance().Wait(*FState);
    if (FState->Error) {
        const std::exception_ptr Error = FState->Error;
        // Cleared first, so a second Wait() returns normally.
        FState->Error = nullptr;
        std::rethrow_exception(Error);
    }
}

} // namespace background
