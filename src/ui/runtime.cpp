#include "ui/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "common/log.hpp"

namespace qm::ui {
namespace asio = boost::asio;

namespace {

log::Logger logger{"quillmarsh_launcher::ui"};

// A job that throws must not take a pool thread (and the program) with it.
template <class F>
void guarded(F&& job) {
    try {
        job();
    } catch (const std::exception& e) {
        logger.error("a background job failed", {{"error", e.what()}});
    } catch (...) {
        logger.error("a background job failed", {});
    }
}

}  // namespace

struct TimerHandle::State {
    std::atomic<bool> cancelled{false};
    std::function<void()> wake;  // cancels the pending wait on the timer's strand
};

void TimerHandle::cancel() {
    if (!state_) return;
    if (!state_->cancelled.exchange(true) && state_->wake) state_->wake();
}

struct Runtime::Impl {
    using Strand = asio::strand<asio::thread_pool::executor_type>;

    struct Timer {
        Timer(Strand s, std::shared_ptr<TimerHandle::State> h) : strand(s), timer(s), handle(std::move(h)) {}
        Strand strand;
        asio::steady_timer timer;
        std::shared_ptr<TimerHandle::State> handle;
        std::chrono::milliseconds period{0};  // 0: fires once
        std::function<void(Clock::time_point)> tick;
    };

    explicit Impl(Options o)
        : tasks(o.task_threads ? o.task_threads : std::max(2u, std::thread::hardware_concurrency())),
          blocking(std::max<std::size_t>(1, o.blocking_threads)),
          exit_wait(o.exit_wait) {}

    ~Impl() {
        tasks.join();
        blocking.join();
        std::lock_guard lock(mutex);
        timers.clear();  // before the pools their timers belong to
    }

    // Stops the pools and waits for the running work; false when some of it is still running at the deadline.
    bool shut_down() {
        stopping = true;
        tasks.stop();
        blocking.stop();
        std::unique_lock lock(work_mutex);
        return work_ended.wait_for(lock, exit_wait, [&] { return working == 0; });
    }

    // Counts a job as running for as long as it runs, its captures' release included.
    Job counted(Job job) {
        return [this, job = std::move(job)]() mutable {
            {
                std::lock_guard lock(work_mutex);
                ++working;
            }
            guarded(job);
            job = {};
            std::lock_guard lock(work_mutex);
            if (--working == 0) work_ended.notify_all();
        };
    }

    TimerHandle start(Clock::time_point first, std::chrono::milliseconds period, std::function<void(Clock::time_point)> tick) {
        auto handle = std::make_shared<TimerHandle::State>();
        auto timer = std::make_shared<Timer>(asio::make_strand(tasks.get_executor()), handle);
        timer->period = period;
        timer->tick = std::move(tick);
        std::weak_ptr<Timer> weak = timer;
        handle->wake = [weak] {
            if (auto t = weak.lock()) asio::post(t->strand, [t] { t->timer.cancel(); });
        };
        {
            std::lock_guard lock(mutex);
            timers.insert(timer);
        }
        asio::post(timer->strand, [this, timer, first] {
            timer->timer.expires_at(first);
            wait(timer);
        });
        return TimerHandle(handle);
    }

    void wait(const std::shared_ptr<Timer>& timer) {
        if (timer->handle->cancelled) return finish(timer);
        timer->timer.async_wait([this, timer](const boost::system::error_code& error) {
            if (error || timer->handle->cancelled || stopping) return finish(timer);
            const Clock::time_point due = timer->timer.expiry();
            guarded([&] { timer->tick(due); });
            if (timer->period.count() == 0) return finish(timer);
            // Ticks that fell due while this one was late are skipped: the next is the first one still ahead.
            Clock::time_point next = due + timer->period;
            const Clock::time_point now = Clock::now();
            if (next <= now) next += timer->period * ((now - next) / timer->period + 1);
            timer->timer.expires_at(next);
            wait(timer);
        });
    }

    void finish(const std::shared_ptr<Timer>& timer) {
        std::lock_guard lock(mutex);
        timers.erase(timer);
    }

    asio::thread_pool tasks;
    asio::thread_pool blocking;
    std::chrono::milliseconds exit_wait;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::unordered_set<std::shared_ptr<Timer>> timers;

    mutable std::mutex work_mutex;
    std::condition_variable work_ended;
    std::size_t working = 0;
};

Runtime::Runtime(Options options) : impl_(std::make_unique<Impl>(options)) {}

Runtime::~Runtime() {
    if (impl_->shut_down()) return;  // everything ended: the pools are joined at once
    logger.warn("background work still running at the end; not waiting for it", {{"jobs", std::to_string(running())}});
    // Its threads still use the pools and the counter: they stay, unowned, until the process ends.
    (void)impl_.release();
}

void Runtime::spawn(Job job) { asio::post(impl_->tasks, impl_->counted(std::move(job))); }

void Runtime::spawn_blocking(Job job) { asio::post(impl_->blocking, impl_->counted(std::move(job))); }

bool Runtime::spawn_thread(Job job) {
    // Counted from now, so that the end waits for a thread that has not been scheduled yet.
    {
        std::lock_guard lock(impl_->work_mutex);
        ++impl_->working;
    }
    Impl* impl = impl_.get();
    try {
        std::thread([impl, job = std::move(job)]() mutable {
            guarded(job);
            job = {};
            std::lock_guard lock(impl->work_mutex);
            if (--impl->working == 0) impl->work_ended.notify_all();
        }).detach();
        return true;
    } catch (const std::system_error& e) {
        logger.error("no thread for a long job", {{"error", e.what()}});
        std::lock_guard lock(impl_->work_mutex);
        if (--impl_->working == 0) impl_->work_ended.notify_all();
        return false;
    }
}

std::size_t Runtime::running() const {
    std::lock_guard lock(impl_->work_mutex);
    return impl_->working;
}

TimerHandle Runtime::after(std::chrono::milliseconds delay, std::function<void()> fire) {
    return impl_->start(Clock::now() + delay, std::chrono::milliseconds(0),
                        [fire = std::move(fire)](Clock::time_point) { fire(); });
}

TimerHandle Runtime::every(std::chrono::milliseconds period, std::function<void(Clock::time_point)> tick) {
    period = std::max(period, std::chrono::milliseconds(1));
    return impl_->start(Clock::now() + period, period, std::move(tick));
}

}  // namespace qm::ui
