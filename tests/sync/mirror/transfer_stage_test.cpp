// The stage driver without a network: bounded parallelism, the first failure ending the stage, and progress
// that a slow consumer can neither slow down nor see going backwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sync/transfer_stage.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Units that sleep a little and record how many ran at once.
struct Gauge {
    std::atomic<int> now{0};
    std::atomic<int> peak{0};
    std::atomic<int> ran{0};
    void enter() {
        int n = ++now;
        int p = peak.load();
        while (n > p && !peak.compare_exchange_weak(p, n)) {}
        ++ran;
    }
    void leave() { --now; }
};

struct LimitCase {
    std::size_t count, limit;
    int expected_peak;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.count << " units, limit " << c.limit; }

class RunBounded : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RunBounded, KeepsAtMostTheLimitRunningAndFillsIt) {
    const auto& c = GetParam();
    Gauge g;
    // Each unit holds its place until the limit has been filled once, so the peak does not depend on how fast a
    // loaded machine starts threads; the guard only ends a broken run.
    const auto guard = std::chrono::steady_clock::now() + 60s;
    auto r = sync::run_bounded(c.count, c.limit, [&](std::size_t, std::stop_token) -> Result<Unit, std::string> {
        g.enter();
        while (g.peak.load() < c.expected_peak && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(1ms);
        g.leave();
        return ok();
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(g.ran.load(), static_cast<int>(c.count));
    EXPECT_EQ(g.peak.load(), c.expected_peak);
}

INSTANTIATE_TEST_SUITE_P(Stages, RunBounded,
                         ::testing::Values(LimitCase{64, sync::kClientFileTransfers, 16},
                                           LimitCase{100, sync::kAssetTransfers, 32}, LimitCase{5, 16, 5},
                                           LimitCase{3, 0, 1}, LimitCase{0, 8, 0}));

TEST(RunBoundedFailure, FirstFailureStopsTheRunningUnitsAndStartsNoMore) {
    std::atomic<int> started{0};
    std::atomic<int> saw_stop{0};
    std::atomic<int> still_running{0};
    auto r = sync::run_bounded(100, 8, [&](std::size_t i, std::stop_token stop) -> Result<Unit, std::string> {
        ++started;
        ++still_running;
        // The failure comes once the first eight run, however slowly a loaded machine starts them; the guards
        // only end a broken run.
        const auto guard = std::chrono::steady_clock::now() + 60s;
        if (i == 3) {
            while (started.load() < 8 && std::chrono::steady_clock::now() < guard) std::this_thread::sleep_for(1ms);
            --still_running;
            return err(std::string("boom 3"));
        }
        // A long transfer that gives up when asked.
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < guard) std::this_thread::sleep_for(1ms);
        if (stop.stop_requested()) ++saw_stop;
        --still_running;
        return err(std::string("stopped"));
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "boom 3");
    EXPECT_EQ(started.load(), 8);   // the first eight, none after the failure
    EXPECT_EQ(saw_stop.load(), 7);  // every other running unit was asked to stop
    EXPECT_EQ(still_running.load(), 0);
}

TEST(RunBoundedFailure, AThrowingUnitFailsTheStage) {
    auto r = sync::run_bounded(4, 2, [](std::size_t i, std::stop_token) -> Result<Unit, std::string> {
        if (i == 1) throw std::runtime_error("disk on fire");
        return ok();
    });
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("disk on fire"), std::string::npos);
}

TEST(StageProgress, ReportsReachTheChannelWithRisingDoneAndAFullChannelDropsThem) {
    auto [tx, rx] = Channel<sync::SyncProgress>::make(50);
    constexpr std::size_t kItems = 2000;
    std::vector<sync::SyncProgress> seen;
    std::atomic<bool> stop_reading{false};
    std::jthread reader([&] {
        // A slow reader: the stage must not wait for it.
        while (!stop_reading) {
            if (auto p = rx.recv_for(1ms)) {
                seen.push_back(*p);
                std::this_thread::sleep_for(200us);
            }
        }
        while (auto p = rx.try_recv()) seen.push_back(*p);
    });
    {
        sync::StageProgress progress(tx, kItems);
        auto r = sync::run_bounded(kItems, 16, [&](std::size_t i, std::stop_token) -> Result<Unit, std::string> {
            progress.finished("file " + std::to_string(i));
            return ok();
        });
        ASSERT_TRUE(r);
        EXPECT_EQ(progress.done(), kItems);
    }
    stop_reading = true;
    reader.join();
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.size(), kItems);  // some were dropped
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_LT(seen[i - 1].done, seen[i].done) << "at " << i;
    for (const auto& p : seen) EXPECT_EQ(p.total, kItems);
}

TEST(StageProgress, AClosedChannelLosesReportsButCountsOn) {
    auto [tx, rx] = Channel<sync::SyncProgress>::make(4);
    rx.close();
    sync::StageProgress progress(tx, 3);
    progress.finished("a");
    progress.finished("b");
    EXPECT_EQ(progress.finished("c"), 3u);
}

// A check that hangs until released, as a read of a file on a hung disk does.
struct Hang {
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    bool wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return released; });
        return false;
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        cv.notify_all();
    }
};

TEST(RunCheckWithin, AnswersInTimeOrAbandonsAndHangingChecksCannotPileUp) {
    auto quick = sync::run_check_within([] { return false; }, 2s);
    EXPECT_EQ(quick.end, sync::TimedCheck::End::Answered);
    EXPECT_FALSE(quick.answer);
    auto thrown = sync::run_check_within([]() -> bool { throw std::runtime_error("unreadable"); }, 2s);
    EXPECT_EQ(thrown.end, sync::TimedCheck::End::Failed);
    EXPECT_EQ(thrown.failure, "unreadable");

    ASSERT_EQ(sync::stray_checks(), 0u);
    auto hang = std::make_shared<Hang>();
    for (std::size_t i = 0; i < sync::kMaxStrayChecks; ++i) {
        auto late = sync::run_check_within([hang] { return hang->wait(); }, 20ms);
        EXPECT_EQ(late.end, sync::TimedCheck::End::TimedOut) << i;
        EXPECT_TRUE(late.answer);  // taken as "fetch it again"
    }
    EXPECT_EQ(sync::stray_checks(), sync::kMaxStrayChecks);
    // Launch after launch on a hung disk: no further thread, and no wait for the limit either.
    for (int i = 0; i < 3; ++i) {
        auto started = std::chrono::steady_clock::now();
        auto refused = sync::run_check_within([hang] { return hang->wait(); }, 5s);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        EXPECT_EQ(refused.end, sync::TimedCheck::End::Failed);
        EXPECT_TRUE(refused.answer);
        EXPECT_NE(refused.failure.find("не завершились"), std::string::npos) << refused.failure;
    }
    EXPECT_EQ(sync::stray_checks(), sync::kMaxStrayChecks);

    hang->release();  // the disk answers again: the strays end and count themselves off
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sync::stray_checks() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(sync::stray_checks(), 0u);
    EXPECT_EQ(sync::run_check_within([] { return true; }, 2s).end, sync::TimedCheck::End::Answered);
}

}  // namespace
}  // namespace qm
