// The update check: the MD5 of the running executable against the entity tag that the download server gives
// for the published one. The tag is the only digest there is (the back end sends addresses only), so it must be
// a plain MD5, and the address must be one that nobody on the way can rewrite: https, or http to this machine.
// Blocking; the application runs it on its pool for blocking work.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "net/http.hpp"
#include "updater/records.hpp"

namespace qm::updater {

struct CheckOptions {
    http::Millis request_timeout{10'000};  // each of the HEAD and the ranged GET, in place of the client's total
};

// Nothing when the running executable is the published one, when the address is refused or when the tag is no
// MD5 (both with a warning); an `UpdateInfo` when they differ. `client` is the back-end client's general one.
// Redirects are followed (http::Redirects::Follow): the tag and the size are those of the final answer, while
// the info keeps the address as given.
Result<std::optional<UpdateInfo>, UpdateError> check_for_update(const http::Client& client, std::string_view url,
                                                                const CheckOptions& options = {});
// The same for the executable given (nothing: its path is unknown).
Result<std::optional<UpdateInfo>, UpdateError> check_for_update(const http::Client& client, std::string_view url,
                                                                const std::optional<std::filesystem::path>& executable,
                                                                const CheckOptions& options = {});

// True for an address the self-update may fetch: https, or http to a loopback host.
bool is_trusted_update_url(std::string_view url);

// The address with one more query parameter appended as text: "&" when it holds a "?" anywhere, else "?".
std::string with_query(std::string_view url, std::string_view name, std::uint64_t value);

// Whole seconds since 1970-01-01 UTC, 0 when the clock is earlier.
std::uint64_t unix_seconds();

// The two headers that ask every cache on the way for a fresh answer.
http::Headers no_cache_headers();

}  // namespace qm::updater
