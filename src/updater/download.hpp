// The download of a found update into the candidate file beside the executable: three attempts with pauses of
// 500 ms and 1 s, each streamed to the disk and hashed on the way, accepted only when the digest equals the
// expected MD5. An attempt ends after a silence of 30 s (waiting for the head or between two pieces of the
// body), never after a total: a large file on a slow link must be able to arrive. Redirects are followed
// (http::Redirects::Follow). Blocking.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>

#include "common/result.hpp"
#include "net/http.hpp"
#include "updater/records.hpp"

namespace qm::updater {

struct DownloadOptions {
    http::Millis inactivity{30'000};              // the longest silence an attempt survives
    std::chrono::milliseconds pause_unit{500};    // after attempt n the pause is n times this
    std::chrono::milliseconds file_retry{150};    // between tries to delete or create the candidate
    // The candidate's permission bits: the running executable's, or the health check cannot start it.
    std::filesystem::perms mode = std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                  std::filesystem::perms::others_exec;
    std::size_t receive_buffer = 256 * 1024;
    std::stop_token stop;  // a stop ends the download between pieces and pauses, with the last error
};

// Each fraction 0..1 of the expected size as the body arrives (none when the size is 0).
using ProgressFn = std::function<void(float fraction)>;

// `client` is the back-end client's download client (a connect time-out, no total of its own).
Result<Unit, UpdateError> download_update_file(const http::Client& client, const UpdateInfo& info,
                                               const std::filesystem::path& target, const ProgressFn& on_progress,
                                               const DownloadOptions& options = {});

// A streamed MD5 (RFC 1321).
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void add(std::string_view bytes);
    // 32 lower-case hex digits; the object is spent.
    std::string hex();

private:
    struct State;
    State* state_;
};

// Sleeps, or returns early (false) when the stop is requested.
bool pause_for(std::chrono::milliseconds duration, const std::stop_token& stop);

}  // namespace qm::updater
