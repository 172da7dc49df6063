// The kept thread: a job has finished when Wait returns, its error reaches the waiter, and a job that
// cannot have the thread (it is busy, or the job was started from it) runs where it was started.
#include "Background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using background::TJob;

TEST(BackgroundJob, HasFinishedWhenWaitReturnsAndRunsAwayFromTheCaller) {
    for (int Round = 0; Round < 200; ++Round) {
        std::thread::id RanOn;
        int Value = 0;
        TJob Job([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(Round % 4 == 0 ? 200 : 0));
            RanOn = std::this_thread::get_id();
            Value = Round;
        });
        Job.Wait();
        EXPECT_EQ(Value, Round);
        EXPECT_NE(RanOn, std::this_thread::get_id());
    }
}

TEST(BackgroundJob, TheDestructorWaitsToo) {
    std::atomic<bool> Done{false};
    {
        TJob Job([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Done = true;
        });
    }
    EXPECT_TRUE(Done);
}

TEST(BackgroundJob, AnErrorReachesTheWaiterOnce) {
    TJob Job([] { throw std::runtime_error("no memory for the maps"); });
    EXPECT_THROW(Job.Wait(), std::runtime_error);
    EXPECT_NO_THROW(Job.Wait());
}

TEST(BackgroundJob, WhileTheThreadIsBusyAJobRunsWhereItWasStarted) {
    std::atomic<bool> Release{false};
    std::thread::id First, Second, Nested;
    TJob Busy([&] {
        First = std::this_thread::get_id();
        TJob Inner([&] { Nested = std::this_thread::get_id(); }); // started on the kept thread itself
        Inner.Wait();
        while (!Release)
            std::this_thread::yield();
    });
    TJob Other([&] { Second = std::this_thread::get_id(); });
    Other.Wait();
    EXPECT_EQ(Second, std::this_thread::get_id());
    Release = true;
    Busy.Wait();
    EXPECT_NE(First, std::this_thread::get_id());
    EXPECT_EQ(Nested, First);
}

} // namespace
