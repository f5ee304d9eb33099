// The driver of the synchronisation stages that move many files at once (client files, the Java runtime, the
// game assets): one unit of work per item, a bounded number running at a time on the stage's own worker
// threads, progress offered without waiting, and the first failure ending the stage with nothing of it left
// running. The stages decide what to fetch; this file only runs and counts it.
//
// How a stage uses it:
//   - `run_bounded(count, limit, unit)` runs `unit(i, stop)` for every index, started in index order, at most
//     `limit` at once. A unit that fails asks every other unit to stop (through `stop`), no further unit
//     starts, and the call returns that first failure once every worker has ended.
//   - `StageProgress` is the stage's finished-items counter and its progress channel: each finished item
//     counts and reports in one step under one lock, so the `done` values in the channel never go down.
//   - `download_queued_files(store, root, files, limit, progress)` is the download unit with report over a
//     queue of files below the stage's folder `root`: a stage with its own report texts passes a `message`
//     function. A stage that decides on its downloads while earlier ones run feeds a `DownloadStream`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/http.hpp"
#include "common/channel.hpp"
#include "common/result.hpp"
#include "sync/progress.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"
#include "sync/store_access.hpp"

namespace qm::sync {

// The most files a DownloadStream holds queued per download it runs: enough that a free worker never waits
// for its feeder.
inline constexpr std::size_t kQueuedPerTransfer = 4;

// How many units each stage keeps running at once.
inline constexpr std::size_t kAssetTransfers = 32;
inline constexpr std::size_t kClientFileTransfers = 16;
inline constexpr std::size_t kJavaTransfers = 16;
inline constexpr std::size_t kJavaChecks = 8;
inline constexpr std::size_t kClientListings = 8;
inline constexpr std::size_t kLocalCheckThreads = 4;  // the mirror's check of local files (sizes, MD5s)

// One unit: the index of its item and the stage's stop request; success or the failure text for the player.
// A unit that sees `stop` requested should return soon (its result is then ignored).
using StageUnit = std::function<Result<Unit, std::string>(std::size_t index, std::stop_token stop)>;

// Runs the units 0..count-1, started in index order, at most `limit` (at least one) at once on worker
// threads of this call. The first failure stops the stage: running units are asked to stop, no further one
// starts, and the call returns that failure after every worker has ended. A unit that throws fails like
// one that returns an error. Blocks the caller until every started unit has ended.
Result<Unit, std::string> run_bounded(std::size_t count, std::size_t limit, const StageUnit& unit);

// The finished-items counter of a stage and the sending end of its progress channel, shared by its units.
class StageProgress {
public:
    // `sender` is lent for the life of this object; `total` is the number of items of the count.
    StageProgress(Channel<SyncProgress>::Sender& sender, std::uint64_t total) : sender_(sender), total_(total) {}
    // The same before the total is known (items may finish earlier): their reports wait for `set_total`.
    explicit StageProgress(Channel<SyncProgress>::Sender& sender) : sender_(sender) {}

    // One more item finished: counts it and offers the report (message, done, total) without waiting, in one
    // step under the lock, so reports enter the channel with rising `done`. A full or closed channel drops the
    // report. Before the total is known the report is kept instead. Returns the new count.
    std::uint64_t finished(std::string message);

    // The total becomes known: the kept reports are offered in order, then every later one at once.
    void set_total(std::uint64_t total);

    std::uint64_t done() const;
    std::uint64_t total() const;

private:
    mutable std::mutex mutex_;
    Channel<SyncProgress>::Sender& sender_;
    std::uint64_t done_ = 0;
    std::optional<std::uint64_t> total_;
    std::vector<std::string> kept_;  // the messages of items finished before the total was known, in order
};

// A download that a stage has decided on. `label` is the file's path below the stage's folder ("/"
// separators). `size` and `etag` are what the listing or the manifest gives (0 and "" when unknown): the
// download checks the received body against them before it replaces the target.
struct QueuedFile {
    std::string key;
    std::filesystem::path target;
    std::string label;
    std::uint64_t size = 0;
    std::string etag;

    bool operator==(const QueuedFile&) const = default;
};

// The downloads of a stage, at most one per label: an entry for a label already queued takes the earlier
// entry's place in the queue. Two keys that land in one file ("a\\b.png" and "a/b.png", two mods of one file
// name) are fetched once, the later one, as a run of them one after the other would leave the file, and never
// by two writers at once.
class DownloadQueue {
public:
    void add(QueuedFile file);
    // Drops the entry of the label, when there is one (a later source holds the file and it is current).
    void remove(const std::string& label);
    std::size_t size() const { return index_.size(); }
    // The entries in queue order.
    std::vector<QueuedFile> take() &&;

private:
    std::vector<std::optional<QueuedFile>> entries_;  // queue order; a removed entry is empty
    std::unordered_map<std::string, std::size_t> index_;  // label -> its entry
};

// Downloads that a stage feeds while they run, whose targets lie below the stage's folder (reached without
// links, see `download_s3_file`): at most `limit` at once, in the order added. Each file that arrives counts once
// in `progress` and is reported with `message(file)` (the label when no function is given). The first failed
// download fails the whole: the downloads still running are stopped (leaving no temporary file), the queued
// ones and any added later are dropped, and `finish` gives that failure's text unchanged.
//
// The queue holds at most kQueuedPerTransfer files per running download: `add` waits for room beyond that, so
// that a feeder far ahead of the transfers (a cold build's listing, thousands of files) does not hold every
// file's record at once. It never waits on a stopped stream.
class DownloadStream {
public:
    DownloadStream(const StoreAccess& store, std::filesystem::path root, std::size_t limit, StageProgress& progress,
                   std::function<std::string(const QueuedFile&)> message = {});
    // Stops what still runs and waits for it.
    ~DownloadStream();
    DownloadStream(const DownloadStream&) = delete;
    DownloadStream& operator=(const DownloadStream&) = delete;

    void add(QueuedFile file);
    // Requested once a download has failed or `stop` was called: work that feeds the stream can end early.
    std::stop_token stop_token() const { return stop_.get_token(); }
    // Gives up: the running downloads are stopped and nothing further starts.
    void stop();
    // No more files: waits until every download has ended; success, or the first failure's text.
    Result<Unit, std::string> finish();

private:
    void work();

    const StoreAccess& store_;
    const std::filesystem::path root_;
    const std::size_t limit_;
    StageProgress& progress_;
    const std::function<std::string(const QueuedFile&)> message_;
    std::stop_source stop_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;  // the feeder waits on it while the queue is full
    std::deque<QueuedFile> queue_;
    std::size_t idle_ = 0;
    bool closed_ = false;
    std::optional<std::string> failure_;
    std::vector<std::thread> workers_;
};

// Downloads the queued files, whose targets lie below the stage's folder `root` (reached without links, see
// `download_s3_file`), at most `limit` at once, in queue order. Each file that arrives counts once and is
// reported with `message(file)` (the label when no function is given), the count and the queue size. The first
// failed download ends the stage with its text unchanged; the downloads still running are stopped and leave no
// temporary file. An empty queue reports nothing. Blocks the caller.
Result<Unit, std::string> download_queued_files(const StoreAccess& store, const std::filesystem::path& root,
                                                const std::vector<QueuedFile>& files,
                                                std::size_t limit, Channel<SyncProgress>::Sender& progress,
                                                const std::function<std::string(const QueuedFile&)>& message = {});

// The answer of a blocking check that is given a time limit (`run_check_within`).
struct TimedCheck {
    enum class End {
        Answered,  // `answer` is the check's own
        TimedOut,  // no answer within the limit: the check was abandoned
        Failed,    // the check threw, or no thread could run it; `failure` says why
    };
    End end = End::Answered;
    bool answer = false;
    std::string failure;
};

// The most checks abandoned past their limit that may still be running in this process.
inline constexpr std::size_t kMaxStrayChecks = 8;

// Runs the check on a thread of its own and waits for its answer at most `limit`. A check that outlives the
// limit is abandoned: it goes on (a blocked file read cannot be interrupted), its late answer is dropped, and it
// counts as a stray until it ends. While kMaxStrayChecks strays are still running, no further thread is started
// and the check fails at once, so a hung disk cannot pile up threads launch after launch. Blocks the caller at
// most `limit`.
TimedCheck run_check_within(std::function<bool()> check, std::chrono::milliseconds limit);

// The abandoned checks that are still running.
std::size_t stray_checks();

}  // namespace qm::sync
