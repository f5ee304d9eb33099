// The asynchronous runtime of the program loop: a pool of threads for tasks, a separate pool for blocking
// work (blocking HTTP calls, file copies, processes), timers, and the one queue through which everything that
// runs off the GUI thread hands its messages back to it. The queue wakes the GUI thread once when it turns
// non-empty; the GUI thread then drains it in one go.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/message.hpp"

namespace qm::ui {

class MessageQueue {
public:
    // `wake` is called from the pushing thread when a push finds the queue empty (one call per drain).
    explicit MessageQueue(std::function<void()> wake = {});

    void push(Message message);
    // Everything queued, in the order it was pushed.
    std::vector<Message> drain();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    std::function<void()> wake_;
};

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
    };
    using Clock = std::chrono::steady_clock;

    explicit Runtime(Options options);
    Runtime() : Runtime(Options{}) {}
    // Cancels the timers and waits for the running jobs; queued jobs that have not started are dropped.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> job);
    void spawn_blocking(std::function<void()> job);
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
