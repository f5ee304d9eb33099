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
        if (!failure) failure = std::move(text);
        stop.request_stop();
    };
    auto work = [&] {
        while (!stop.stop_requested()) {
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

    const std::size_t workers = std::min(count, std::max<std::size_t>(limit, 1));
    {
        std::vector<std::jthread> pool;
        pool.reserve(workers);
        try {
            for (std::size_t w = 0; w < workers; ++w) pool.emplace_back(work);
        } catch (const std::system_error& e) {
            // No thread to spare: the workers already started finish the stage, or it fails when none did.
            if (pool.empty()) return err(fmt::format("Внутренняя ошибка синхронизации: {}", e.what()));
        }
    }  // every worker has ended here
    if (failure) return err(std::move(*failure));
    return ok();
}

std::uint64_t StageProgress::finished(std::string message) {
    std::lock_guard lock(mutex_);
    ++done_;
    sender_.try_send(SyncProgress{std::move(message), done_, total_});
    return done_;
}

std::uint64_t StageProgress::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void DownloadQueue::add(QueuedFile file) {
    if (auto planned = index_.find(file.label); planned != index_.end()) {
        entries_[planned->second] = std::move(file);
        return;
    }
    index_.emplace(file.label, entries_.size());
    entries_.emplace_back(std::move(file));
}

void DownloadQueue::remove(const std::string& label) {
    auto planned = index_.find(label);
    if (planned == index_.end()) return;
    entries_[planned->second].reset();
    index_.erase(planned);
}

std::vector<QueuedFile> DownloadQueue::take() && {
    std::vector<QueuedFile> out;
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
            std::lock_guard lock(slot->mutex);
            if (slot->abandoned) {
                --strays;
                return;
            }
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
    return run_bounded(files.size(), limit, [&](std::size_t i, std::stop_token stop) -> Result<Unit, std::string> {
        const QueuedFile& file = files[i];
        auto got = download_s3_file(store.client, store.base_url, file.key, root, file.target, store.auth, store.limits,
                                    {file.size, file.etag}, std::move(stop));
        if (!got) return got;
        counter.finished(message ? message(file) : file.label);
        return ok();
    });
}

}  // namespace qm::sync
