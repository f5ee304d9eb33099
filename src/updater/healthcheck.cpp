/*
 * Decides whether a downloaded candidate may be taken, by hashing it again and then running it
 * once. The digest comparison comes first and ends the test before any process starts. The child's
 * outputs are then read to their end on the calling thread while a watchdog thread enforces the
 * time limit; the two share a flag pair under one mutex. Only after the watchdog has joined is the
 * outcome judged: time-out, wait error, exit status, then the marker.
 */
#include "updater/healthcheck.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/etag.hpp"
#include "common/md5.hpp"
#include "common/text.hpp"
#include "common/version.hpp"
#include "platform/process.hpp"
#include "updater/check.hpp"
#include "updater/files.hpp"
#include "updater/log.hpp"

namespace qm::updater {

namespace fs = std::filesystem;

namespace {

// The most of a wrong answer that the ERROR line quotes.
constexpr std::size_t kQuotedBytes = 512;

std::string quoted_output(std::string_view raw) {
    std::string text = text::sanitize_utf8(raw);
    if (text.size() <= kQuotedBytes) return text;
    // The text is longer than the limit here, so the byte at the cut exists. If a three-byte
    // character fills bytes 510 to 512, the cut steps back from 512 to 510 and the character is
    // left out whole.
    std::size_t cut = kQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
    return fmt::format("{}… ({} bytes in all)", text.substr(0, cut), text.size());
}

}  // namespace


std::optional<UpdateError> verify_candidate(const fs::path& candidate, std::string_view expected_md5) {
    auto digest = calculate_file_md5(candidate);
    if (!digest) {
        updater_log().error(fmt::format("Smoke test spawn error: {}", digest.error().message()));
        return UpdateError::health_check_failed();
    }
    // The expected value must itself be a plain MD5, so an empty or malformed one counts as a
    // mismatch and the candidate is deleted.
    if (is_plain_md5(expected_md5) && text::iequals_ascii(*digest, expected_md5)) return std::nullopt;
    updater_log().error(
        fmt::format("The candidate is not the verified download (expected {}, found {}); it was deleted", expected_md5, *digest));
    (void)remove_file(candidate);
    return UpdateError::checksum_mismatch(std::string(expected_md5), *digest);
}

Result<Unit, UpdateError> smoke_test_binary(const fs::path& candidate, std::string_view expected_md5,
                                            const HealthCheckOptions& options) {
    if (auto changed = verify_candidate(candidate, expected_md5)) return err(*changed);

    platform::ProcessOptions o;
    o.program = candidate;
    o.args = {"--healthcheck"};
    o.empty_stdin = true;
    o.capture_stdout = true;
    o.capture_stderr = true;
    o.own_process_group = true;
    auto started = platform::ChildProcess::spawn(o);
    if (!started) {
        updater_log().error(fmt::format("Smoke test spawn error: {}", started.error()));
        return err(UpdateError::health_check_failed());
    }
    platform::ChildProcess child = std::move(started).value();

    // The limit: a watchdog kills the group, which closes the pipes and ends the reading below.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool timed_out = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        // The predicate covers spurious wake-ups and a child that finished before this thread
        // began to wait; false means the limit passed with the flag still unset.
        if (!cv.wait_for(lock, options.limit, [&] { return done; })) {
            timed_out = true;
            child.kill();
        }
    });
    auto out = child.take_stdout();
    auto errout = child.take_stderr();
    auto outputs = platform::read_to_end(out, errout);  // both together: a full pipe must not stall the other
    // Waiting follows the reading, because a child blocked on a full pipe would never exit.
    auto exit = child.wait();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    // The join must precede the read of timed_out, which is done without the lock, and the end of
    // the locals the thread captured by reference.
    watchdog.join();

    // Tested before the exit status, since a killed candidate would otherwise be logged as an
    // ordinary failed exit.
    if (timed_out) {
        updater_log().error(fmt::format("Smoke test timed out after {} ms; the candidate was killed", options.limit.count()));
        (void)remove_file(candidate);
        return err(UpdateError::health_check_failed());
    }
    if (!exit) {
        updater_log().error(fmt::format("Smoke test wait error: {}", exit.error()));
        (void)remove_file(candidate);
        return err(UpdateError::health_check_failed());
    }
    if (!exit->success()) {
        // An end by signal has no exit code to show, so it is logged as None; exit code 3 gives
        // Some(3).
        std::string code = exit->signal != 0 ? std::string("None") : fmt::format("Some({})", exit->code);
        updater_log().error(fmt::format("Smoke test exit status failed: code={}", code));
        (void)remove_file(candidate);
        return err(UpdateError::health_check_failed());
    }
    const std::string stdout_text = outputs ? text::sanitize_utf8(outputs->first) : std::string();
    // The marker may stand anywhere in the standard output, and the version after it is not
    // compared.
    if (stdout_text.find(kHealthcheckMarker) != std::string::npos) return ok();
    updater_log().error(fmt::format("Smoke test stdout did not contain {}: {}", kHealthcheckMarker,
                                    quoted_output(outputs ? outputs->first : std::string())));
    (void)remove_file(candidate);
    return err(UpdateError::health_check_failed());
}

}  // namespace qm::updater
