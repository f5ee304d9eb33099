// The runtime alone: the message queue under many threads, timers that skip missed ticks, one-shot timers
// and cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/support.hpp"
#include "ui/runtime.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using ui::Message;
using ui::MessageQueue;
using ui::Runtime;

struct Numbered {
    int thread;
    int index;
};

TEST(MessageQueue, MessagesFromManyThreadsAllArriveInTheirOrder) {
    std::atomic<int> wakes{0};
    MessageQueue queue([&] { ++wakes; });
    constexpr int THREADS = 8, EACH = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) queue.push(Numbered{t, i});
        });
    std::vector<int> next(THREADS, 0);
    int received = 0;
    auto take = [&] {
        for (auto& m : queue.drain()) {
            const auto* n = m.get<Numbered>();
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->index, next[n->thread]++) << "thread " << n->thread;
            ++received;
        }
    };
    while (received < THREADS * EACH && test::eventually([&] { return queue.size() > 0; }, 5s)) take();
    for (auto& t : threads) t.join();
    take();
    EXPECT_EQ(received, THREADS * EACH);
    // One wake-up per drain at most, not one per message.
    EXPECT_LE(wakes.load(), THREADS * EACH / 2);
    EXPECT_GE(wakes.load(), 1);
}

TEST(Runtime, ATimerTicksOnePeriodAfterItsStartAndSkipsTheTicksMissedWhileBusy) {
    Runtime runtime;
    std::mutex mutex;
    std::vector<Runtime::Clock::time_point> due;
    const auto start = Runtime::Clock::now();
    auto timer = runtime.every(20ms, [&](Runtime::Clock::time_point at) {
        std::size_t n;
        {
            std::lock_guard lock(mutex);
            due.push_back(at);
            n = due.size();
        }
        if (n == 1) std::this_thread::sleep_for(110ms);  // busy through five more periods
    });
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard lock(mutex);
        return due.size() >= 4;
    }));
    timer.cancel();
    std::lock_guard lock(mutex);
    EXPECT_GE(due[0] - start, 20ms);
    // After the busy tick the next one is the first period boundary still ahead, not a burst of the missed ones.
    EXPECT_GE(due[1] - due[0], 110ms);
    EXPECT_EQ((due[1] - due[0]) % 20ms, Runtime::Clock::duration::zero());
    // Later ticks stay on the period's boundaries; a loaded machine may skip one, but never bursts.
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_GE(due[i] - due[i - 1], 20ms) << "tick " << i;
        EXPECT_EQ((due[i] - due[i - 1]) % 20ms, Runtime::Clock::duration::zero()) << "tick " << i;
    }
}

TEST(Runtime, CancelledTimersStopAndOneShotsFireOnce) {
    Runtime runtime;
    std::atomic<int> ticks{0}, once{0}, never{0};
    auto periodic = runtime.every(10ms, [&](auto) { ++ticks; });
    runtime.after(30ms, [&] { ++once; });
    auto cancelled = runtime.after(30ms, [&] { ++never; });
    cancelled.cancel();
    ASSERT_TRUE(test::eventually([&] { return ticks >= 3 && once == 1; }));
    periodic.cancel();
    periodic.cancel();  // twice is harmless
    std::this_thread::sleep_for(30ms);
    const int stopped_at = ticks;
    std::this_thread::sleep_for(60ms);
    EXPECT_LE(ticks.load(), stopped_at + 1);  // at most one that was already running
    EXPECT_EQ(once.load(), 1);
    EXPECT_EQ(never.load(), 0);
}

TEST(Runtime, BlockingJobsDoNotHoldUpTasks) {
    Runtime runtime({.task_threads = 2, .blocking_threads = 2});
    std::atomic<bool> release{false}, task_ran{false};
    for (int i = 0; i < 2; ++i)
        runtime.spawn_blocking([&] {
            while (!release) std::this_thread::sleep_for(1ms);
        });
    runtime.spawn([&] { task_ran = true; });
    EXPECT_TRUE(test::eventually([&] { return task_ran.load(); }, 5s));
    release = true;
}

}  // namespace
}  // namespace qm
