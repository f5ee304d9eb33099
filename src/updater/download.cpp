#include "updater/download.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "common/block_pipe.hpp"
#include "common/etag.hpp"
#include "common/md5.hpp"
#include "common/text.hpp"
#include "net/status.hpp"
#include "platform/digest.hpp"
#include "platform/durable_file.hpp"
#include "updater/check.hpp"
#include "updater/files.hpp"
#include "updater/log.hpp"

namespace qm::updater {

namespace fs = std::filesystem;

struct Md5::State {
    platform::Digest digest{platform::DigestKind::Md5};
};

Md5::Md5() : state_(new State) {}
Md5::~Md5() { delete state_; }
void Md5::add(std::string_view bytes) { state_->digest.add(bytes); }
std::string Md5::hex() {
    const auto digest = state_->digest.finish();
    return text::to_hex_lower(digest.bytes.data(), digest.size);
}

bool pause_for(std::chrono::milliseconds duration, const std::stop_token& stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    return !cv.wait_for(lock, stop, duration, [] { return false; });
}

namespace {

constexpr int kAttempts = 3;
constexpr int kClearTries = 5;
constexpr int kCreateTries = 6;

// The candidate, digested and written on two threads of its own, so that the transfer, the digest and the
// disk all go on at once: done in turn on the transfer's thread, they made the download about a third slower
// than the link. The bytes go over in blocks of 1 MB, at most four of them held, so memory stays flat whatever
// the size.
class CandidateWriter {
public:
    explicit CandidateWriter(platform::DurableFile file)
        : file_(std::move(file)),
          pipe_(
              [this](std::string_view block) {
                  md5_.add(block);
                  return std::error_code{};
              },
              [this](std::string_view block) { return file_.write(block); }) {}
    CandidateWriter(const CandidateWriter&) = delete;
    CandidateWriter& operator=(const CandidateWriter&) = delete;
    // Drops what still waits (the pipe goes first); the file is closed unflushed.
    ~CandidateWriter() = default;

    // Takes the bytes; the first error of the writes so far, once one has failed.
    std::error_code write(std::string_view bytes) { return pipe_.write(bytes); }
    // Waits for every byte to be written, then flushes the file to the disk and closes it: the MD5 of the
    // bytes (lower-case hex), or the first error.
    Result<std::string, std::error_code> finish() {
        if (auto e = pipe_.finish()) return err(e);
        if (auto e = file_.finish()) return err(e);
        return md5_.hex();
    }

private:
    platform::DurableFile file_;
    Md5 md5_;
    BlockPipe pipe_;  // last: its threads start once what they use is made, and end before it goes
};

// What stopped an attempt, besides the HTTP layer's own error.
struct Attempt {
    long refused_status = 0;               // an answer outside 2xx
    std::optional<std::error_code> file;   // the candidate could not be created or written
    std::optional<CandidateWriter> out;
    std::uint64_t received = 0;
};

// A candidate left by an earlier run; after the last try the download goes on regardless.
void clear_leftover(const fs::path& target, const DownloadOptions& o) {
    clear_with_tries(target, kClearTries, [&] { pause_for(o.file_retry, o.stop); });
}

Result<platform::DurableFile, std::error_code> create_candidate(const fs::path& target, const DownloadOptions& o) {
    std::error_code last;
    for (int i = 0; i < kCreateTries; ++i) {
        auto file = platform::DurableFile::create(target, o.mode);
        if (file) return std::move(file).value();
        last = file.error();
        pause_for(o.file_retry, o.stop);
    }
    return err(last);
}

bool accepted(std::string_view expected, std::string_view digest) {
    // A tag that is no MD5 (a hyphen in it, another length) is never met.
    return is_plain_md5(expected) && text::iequals_ascii(expected, digest);
}

}  // namespace

Result<Unit, UpdateError> download_update_file(const http::Client& client, const UpdateInfo& info,
                                               const fs::path& target, const ProgressFn& on_progress,
                                               const DownloadOptions& options) {
    if (target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return err(UpdateError::from(ec));
    }
    clear_leftover(target, options);

    std::optional<UpdateError> last;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1 && !pause_for(options.pause_unit * (attempt - 1), options.stop)) break;
        if (options.stop.stop_requested()) break;
        if (is_present(target)) (void)remove_file(target);

        http::Request request;
        request.url = attempt == 1 ? info.url : with_query(info.url, "_retry", unix_seconds());
        request.headers = no_cache_headers();
        request.head_timeout = options.inactivity;
        request.chunk_timeout = options.inactivity;
        request.receive_buffer = options.receive_buffer;
        request.redirects = http::Redirects::Follow;
        request.stop = options.stop;

        Attempt a;
        auto on_head = [&](const http::Response& r) {
            if (r.status < 200 || r.status > 299) {
                a.refused_status = r.status;
                return false;
            }
            auto file = create_candidate(target, options);
            if (!file) {
                a.file = file.error();
                return false;
            }
            a.out.emplace(std::move(file).value());
            return true;
        };
        auto on_data = [&](std::string_view chunk) {
            if (auto e = a.out->write(chunk)) {
                a.file = e;
                return false;
            }
            a.received += chunk.size();
            if (info.size != 0 && on_progress)
                on_progress(std::min(1.0f, static_cast<float>(a.received) / static_cast<float>(info.size)));
            return true;
        };
        auto answer = client.stream(request, on_head, on_data);

        if (a.refused_status != 0) {
            updater_log().warn(fmt::format("Попытка {}/3: сервер вернул HTTP {} при скачивании обновления", attempt,
                                           http::status_text(a.refused_status)));
            last = UpdateError::from_status(a.refused_status);
            continue;
        }
        if (a.file) {
            last = UpdateError::from(*a.file);
            a.out.reset();
            (void)remove_file(target);
            continue;
        }
        if (!answer) {
            const auto& e = answer.error();
            if (a.out) {
                updater_log().warn(
                    fmt::format("Попытка {}/3: ошибка при чтении потока данных обновления: {}", attempt, e.text));
                a.out.reset();
                (void)remove_file(target);
            } else {
                updater_log().warn(fmt::format("Попытка {}/3: сетевой сбой при скачивании обновления: {}", attempt, e.text));
            }
            last = UpdateError::from(e);
            continue;
        }
        if (!a.out) {  // an answer that ended before its head: nothing was written
            last = UpdateError::network("Ошибка сетевого соединения: empty answer");
            continue;
        }
        auto written = a.out->finish();
        a.out.reset();
        if (!written) {
            last = UpdateError::from(written.error());
            (void)remove_file(target);
            continue;
        }
        const std::string& digest = *written;
        if (accepted(info.md5, digest)) return ok();
        (void)remove_file(target);
        updater_log().warn(fmt::format("Попытка {}/3: несовпадение контрольной суммы (ожидалось {}, получено {})",
                                       attempt, info.md5, digest));
        last = UpdateError::checksum_mismatch(info.md5, digest);
    }
    (void)remove_file(target);
    return err(last ? *last : UpdateError::network("Ошибка сетевого соединения: stopped"));
}

}  // namespace qm::updater
