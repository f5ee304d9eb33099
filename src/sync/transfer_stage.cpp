#include "sync/transfer_stage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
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
