// What the whole self-update shares: the update the check found, and the error of every step with the text the
// user sees. No `UpdateError` leaves the self-update's callers as a value: they turn it into its text at once.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <system_error>

#include "net/http.hpp"

namespace qm::updater {

// A newer launcher on the download server. Copied by value into messages and the application's state.
struct UpdateInfo {
    std::string url;         // the download address as the check received it (without its cache-busting query)
    std::string md5;         // the normalised entity tag: the expected MD5, lower-case
    std::uint64_t size = 0;  // the Content-Length the check read; 0 when missing or not a plain number
    bool operator==(const UpdateInfo&) const = default;
};

std::ostream& operator<<(std::ostream& os, const UpdateInfo& info);

class UpdateError {
public:
    enum class Kind { Io, Network, MissingChecksum, ChecksumMismatch, HealthCheckFailed, ExePathUnknown };

    static UpdateError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static UpdateError network(std::string text) { return {Kind::Network, std::move(text)}; }
    static UpdateError missing_checksum() { return {Kind::MissingChecksum}; }
    static UpdateError checksum_mismatch(std::string expected, std::string actual) {
        return {Kind::ChecksumMismatch, std::move(expected), std::move(actual)};
    }
    static UpdateError health_check_failed() { return {Kind::HealthCheckFailed}; }
    static UpdateError exe_path_unknown() { return {Kind::ExePathUnknown}; }

    // A file-system error: access denied reads as a file locked by the system or an antivirus, anything else
    // as a write error with the system's description.
    static UpdateError from(const std::error_code& error);
    // An HTTP error, in this order: a time-out, a failed connection, an error status that came with it, anything
    // else with the HTTP layer's description.
    static UpdateError from(const http::Error& error);
    // An answer with a status outside 2xx, on the way to the file: 401 and 403 read as a refusal for now.
    static UpdateError from_status(long status);

    Kind kind() const { return kind_; }
    // What the user sees.
    std::string text() const;

    bool operator==(const UpdateError&) const = default;

private:
    UpdateError(Kind kind, std::string first = {}, std::string second = {})
        : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

    Kind kind_;
    std::string first_;   // the text of Io and Network, the expected digest of ChecksumMismatch
    std::string second_;  // the computed digest of ChecksumMismatch
};

std::ostream& operator<<(std::ostream& os, const UpdateError& error);

// "Сервер вернул статус HTTP 404 Not Found": the status with its standard reason phrase.
std::string status_returned(long status);

}  // namespace qm::updater
