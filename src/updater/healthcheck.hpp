// The handshake between a running launcher and a freshly downloaded one: the self-update starts the candidate
// with "--healthcheck" and takes it only when it ends at once with the marker in its output. Before it runs, the
// candidate's MD5 is computed again, so that nothing but the verified download is ever started.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/version.hpp"
#include "updater/records.hpp"

namespace qm::updater {

inline constexpr std::string_view kHealthcheckMarker = "QUILLMARSH_HEALTHCHECK";

// The one line a launcher answers "--healthcheck" with: marker, colon, version, line feed.
inline std::string healthcheck_answer() {
    std::string line(kHealthcheckMarker);
    line += ':';
    line += launcher_version();
    line += '\n';
    return line;
}

struct HealthCheckOptions {
    // A candidate still running at the limit is killed with everything it started, and fails.
    std::chrono::milliseconds limit{15'000};
};

// Runs the candidate with "--healthcheck", an empty standard input and both outputs captured, in a process group
// of its own. Success needs the digest to equal `expected_md5`, exit code 0 and the marker on standard output.
// A candidate that changed is deleted (ChecksumMismatch); one that cannot be read or started is kept
// (HealthCheckFailed); one that answers wrongly, fails or hangs is deleted (HealthCheckFailed). Blocking.
Result<Unit, UpdateError> smoke_test_binary(const std::filesystem::path& candidate, std::string_view expected_md5,
                                            const HealthCheckOptions& options = {});

// The digest of the candidate against the expected one: nothing when they agree, else the error (the candidate
// deleted when it changed; kept, with the start failure's log line, when it cannot be read).
std::optional<UpdateError> verify_candidate(const std::filesystem::path& candidate, std::string_view expected_md5);

}  // namespace qm::updater
