/*
 * Runs many transfers or other units of work on worker threads and turns their results into one
 * outcome: success or the first failure's text. `run_bounded` hands out indexes from a shared
 * counter, while `DownloadStream` hands out files from a bounded queue that a feeder fills as its
 * workers empty it. Both raise a stop source on failure, so no further work is begun and running
 * work can see the request. `download_queued_files` passes a whole list through such a stream,
 * with `StageProgress` numbering the files that arrive. Separately, `run_check_within` limits the
 * wait for a blocking check by leaving its thread behind.
 */
#include "sync/transfer_stage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "sync/s3_download.hpp"

namespace qm::sync {

Result<Unit, std::string> run_bounded(std::size_t count, std::size_t limit, const StageUnit& unit) {
    if (count == 0) return ok();
    std::atomic<std::size_t> next{0};
    std::stop_source stop;
    std::mutex failure_mutex;
    std::optional<std::string> failure;

    auto fail = [&](std::string text) {
        std::lock_guard lock(failure_mutex);
        // Only the first text is kept: units that end early because of the stop may return errors
        // too, and those must not replace the cause.
        if (!failure) failure = std::move(text);
        stop.request_stop();
    };
    auto work = [&] {
        while (!stop.stop_requested()) {
            // The atomic increment gives each index to one worker. Every worker runs the counter
            // past `count` once before it leaves, unless a stop ends it sooner.
            std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            try {
                auto r = unit(i, stop.get_token());
                if (!r) fail(std::move(r.error()));
            } catch (const std::exception& e) {
                fail(fmt::format("Внутренняя ошибка синхронизации: {}", e.what()));
            } catch (...) {
                fail("Внутренняя ошибка синхронизации");
            }
        }
    };

    // No more threads than items, and at least one: 3 items with a limit of 8 start 3 workers, and
    // a limit of 0 starts 1.
    const std::size_t workers = std::min(count, std::max<std::size_t>(limit, 1));
    {
        // The pool is declared after everything `work` captures by reference and is joined at the
        // end of this inner block, so no worker can touch those locals after they are gone.
        std::vector<std::jthread> pool;
        pool.reserve(workers);
        try {
            for (std::size_t w = 0; w < workers; ++w) pool.emplace_back(work);
        } catch (const std::system_error& e) {
            // No thread to spare: the workers already started finish the stage, or it fails when none did.
            if (pool.empty()) return err(fmt::format("Внутренняя ошибка синхронизации: {}", e.what()));
        }
    }  // every worker has ended here
    // Read without the mutex, as the joined workers can no longer write it.
    if (failure) return err(std::move(*failure));
    return ok();
}

std::uint64_t StageProgress::finished(std::string message) {
    std::lock_guard lock(mutex_);
    ++done_;
    // Counting and sending share the lock; otherwise two workers could count 4 and 5 and send them
    // in the opposite order.
    if (total_) sender_.try_send(SyncProgress{std::move(message), done_, *total_});
    else kept_.push_back(std::move(message));
    return done_;
}

void StageProgress::set_total(std::uint64_t total) {
    std::lock_guard lock(mutex_);
    total_ = total;
    // Until now every finished item was kept, so position i is item i + 1. With three kept and a
    // total of 10 this sends 1, 2 and 3 of 10, and the next finished item reports 4.
    for (std::size_t i = 0; i < kept_.size(); ++i) sender_.try_send(SyncProgress{std::move(kept_[i]), i + 1, total});
    kept_.clear();
}

std::uint64_t StageProgress::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

std::uint64_t StageProgress::total() const {
    std::lock_guard lock(mutex_);
    return total_.value_or(0);
}

DownloadStream::DownloadStream(const StoreAccess& store, std::filesystem::path root, std::size_t limit,
                               StageProgress& progress, std::function<std::string(const QueuedFile&)> message)
    : store_(store), root_(std::move(root)), limit_(std::max<std::size_t>(limit, 1)), progress_(progress),
      message_(std::move(message)) {}

DownloadStream::~DownloadStream() {
    stop();
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
}

void DownloadStream::add(QueuedFile file) {
    std::unique_lock lock(mutex_);
    // Room is made by a worker taking a file, so there is a worker whenever the queue is full.
    room_.wait(lock, [&] { return closed_ || stop_.stop_requested() || queue_.size() < limit_ * kQueuedPerTransfer; });
    // Tested again after the wait, which also ends on a close or a stop; the file is then dropped.
    if (closed_ || stop_.stop_requested()) return;
    queue_.push_back(std::move(file));
    // A notified worker counts as idle until it wakes, so the queue is compared with all idle
    // workers. With two idle, a first and a second file each wake one; a third makes 3 > 2 and
    // asks for a new thread.
    if (queue_.size() <= idle_) {
        ready_.notify_one();
        return;
    }
    if (workers_.size() >= limit_) return;  // the next worker that is free takes it
    try {
        workers_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
        // No thread to spare: the workers already started carry the queue, or the stream fails when none did.
        if (workers_.empty()) {
            failure_ = fmt::format("Внутренняя ошибка синхронизации: {}", e.what());
            stop_.request_stop();
        }
    }
}

void DownloadStream::stop() {
    std::lock_guard lock(mutex_);
    stop_.request_stop();
    // Wakes idle workers so they can leave, and a feeder blocked in `add`, which would otherwise
    // wait for room that nobody makes any more.
    ready_.notify_all();
    room_.notify_all();
}

Result<Unit, std::string> DownloadStream::finish() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    // Joined without holding the mutex, since a worker needs it to take its next file or to leave.
    // The `joinable` test lets the destructor run after `finish`.
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
    if (failure_) return err(*failure_);
    return ok();
}

void DownloadStream::work() {
    while (true) {
        QueuedFile file;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            ready_.wait(lock, [&] { return stop_.stop_requested() || closed_ || !queue_.empty(); });
            --idle_;
            // A close alone does not end a worker while files are queued, so the queue is drained
            // first; a stop leaves the queued files where they are.
            if (stop_.stop_requested() || queue_.empty()) return;
            file = std::move(queue_.front());
            queue_.pop_front();
            room_.notify_one();
        }
        // The lock is released before the download starts, so transfers run side by side and the
        // feeder can go on adding.
        std::optional<std::string> failed;
        try {
            auto got = download_s3_file(*store_.client, store_.base_url, file.key, root_, file.target, store_.auth,
                                        store_.limits, {file.size, file.etag}, stop_.get_token());
            if (got) progress_.finished(message_ ? message_(file) : file.label);
            else failed = std::move(got.error());
        } catch (const std::exception& e) {
            failed = fmt::format("Внутренняя ошибка синхронизации: {}", e.what());
        }
        if (failed) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::move(*failed);
            stop_.request_stop();
            ready_.notify_all();
            room_.notify_all();
            return;
        }
    }
}

void DownloadQueue::add(QueuedFile file) {
    if (auto planned = index_.find(file.label); planned != index_.end()) {
        // The later file takes over the earlier one's position, so the order of the queue does not
        // change.
        entries_[planned->second] = std::move(file);
        return;
    }
    index_.emplace(file.label, entries_.size());
    entries_.emplace_back(std::move(file));
}

void DownloadQueue::remove(const std::string& label) {
    auto planned = index_.find(label);
    if (planned == index_.end()) return;
    // The slot is emptied, not erased, because erasing would shift the positions stored in
    // `index_`. A label added again after this goes to the end.
    entries_[planned->second].reset();
    index_.erase(planned);
}

std::vector<QueuedFile> DownloadQueue::take() && {
    std::vector<QueuedFile> out;
    // `index_` counts the live entries only, while `entries_` may also hold emptied slots.
    out.reserve(index_.size());
    for (auto& entry : entries_)
        if (entry) out.push_back(std::move(*entry));
    return out;
}

namespace {

std::atomic<std::size_t> strays{0};

// What the check's thread and its waiter share. `abandoned` is set by the waiter when the limit has passed;
// the thread then counts itself off the strays when it ends, under the same lock.
struct CheckSlot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<bool> answer;
    std::optional<std::string> failure;
    bool abandoned = false;
};

}  // namespace

TimedCheck run_check_within(std::function<bool()> check, std::chrono::milliseconds limit) {
    if (auto running = strays.load(); running >= kMaxStrayChecks)
        return {TimedCheck::End::Failed, true, fmt::format("{} проверок не завершились вовремя и ещё идут", running)};
    auto slot = std::make_shared<CheckSlot>();
    try {
        // The thread is detached and owns a share of the slot, so the slot outlives whichever side
        // ends first.
        std::thread([slot, check = std::move(check)] {
            std::optional<bool> answer;
            std::string failure;
            try {
                answer = check();
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "неизвестная ошибка";
            }
            // The lock settles a close race: either the result is stored before the waiter gives
            // up, or the thread finds `abandoned` set and takes itself off the count that the
            // waiter has already raised.
            std::lock_guard lock(slot->mutex);
            if (slot->abandoned) {
                --strays;
                return;
            }
            // Tests whether an answer exists, not its value: a check that returned false has still
            // answered.
            if (answer) slot->answer = answer;
            else slot->failure = std::move(failure);
            slot->done.notify_one();
        }).detach();
    } catch (const std::system_error& e) {
        return {TimedCheck::End::Failed, true, e.what()};
    }
    std::unique_lock lock(slot->mutex);
    if (!slot->done.wait_for(lock, limit, [&] { return slot->answer || slot->failure; })) {
        slot->abandoned = true;
        ++strays;
        // `answer` is true here and in the failed results although the check gave none, so a
        // caller must look at `end` first.
        return {TimedCheck::End::TimedOut, true, {}};
    }
    if (slot->failure) return {TimedCheck::End::Failed, true, std::move(*slot->failure)};
    return {TimedCheck::End::Answered, *slot->answer, {}};
}

std::size_t stray_checks() { return strays.load(); }

Result<Unit, std::string> download_queued_files(const StoreAccess& store, const std::filesystem::path& root,
                                                const std::vector<QueuedFile>& files,
                                                std::size_t limit, Channel<SyncProgress>::Sender& progress,
                                                const std::function<std::string(const QueuedFile&)>& message) {
    StageProgress counter(progress, files.size());
    // Declared after `counter`, so it is destroyed first and its workers are joined while the
    // counter still exists.
    DownloadStream stream(store, root, limit, counter, message);
    for (const auto& file : files) stream.add(file);
    return stream.finish();
}

}  // namespace qm::sync
