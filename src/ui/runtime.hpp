// The asynchronous runtime of the program loop: a pool of threads for tasks, a separate pool for blocking
// work (blocking HTTP calls, file copies, processes), threads of their own for work that lasts long, timers,
// and the one queue through which everything that runs off the GUI thread hands its messages back to it. The
// queue wakes the GUI thread once when it turns non-empty; the GUI thread then drains it in one go.
//
// At the end the runtime waits a bounded time for the work that is still running (the program has asked it to
// stop by then); whatever has not ended by then is left running and ends with the process.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/move_only_function.hpp"
#include "ui/message.hpp"
#include "ui/message_queue.hpp"

namespace qm::ui {

// A running timer; cancelling is safe from any thread and more than once. Dropping the handle does not
// cancel it.
class TimerHandle {
public:
    TimerHandle() = default;
    void cancel();
    explicit operator bool() const { return state_ != nullptr; }

    struct State;
    explicit TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

class Runtime {
public:
    struct Options {
        std::size_t task_threads = 0;      // 0: one per hardware thread, at least two
        std::size_t blocking_threads = 8;  // jobs that wait on the network or the disk
        // How long the end waits for work that is still running.
        std::chrono::milliseconds exit_wait{2000};
    };
    using Clock = std::chrono::steady_clock;
    using Job = MoveOnlyFunction<void()>;

    explicit Runtime(Options options);
    Runtime() : Runtime(Options{}) {}
    // Cancels the timers and drops the queued jobs that have not started; then waits up to `exit_wait` for the
    // running ones. Work still running after that keeps its threads (and what it owns) until the process ends.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // A job that throws is logged and ends; its thread goes on with the next job.
    void spawn(Job job);
    void spawn_blocking(Job job);
    // A thread of its own for work that lasts long; false when the system refused a thread (the job is dropped).
    bool spawn_thread(Job job);
    // Jobs and threads running now.
    std::size_t running() const;
    // Calls `fire` once on a task thread after the delay, unless cancelled first.
    TimerHandle after(std::chrono::milliseconds delay, std::function<void()> fire);
    // Calls `tick` on a task thread one period after now and then every period with the tick's due time;
    // ticks that fall due while a late one runs are skipped.
    TimerHandle every(std::chrono::milliseconds period, std::function<void(Clock::time_point)> tick);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::ui
