// The authlib-injector agent of a build: "libraries/authlib-injector.jar" of the build's folder, kept while its
// MD5 matches the store's entity tag and fetched again otherwise; a local copy stands in while the store is
// unreachable or lacks the object.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/http.hpp"
#include "common/result.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"

namespace qm::sync {

inline constexpr std::string_view kDefaultAuthlibInjectorKey = "launcher/authlib/authlib-injector.jar";

// The agent's place in a build's folder.
std::filesystem::path authlib_injector_target(const std::filesystem::path& build_dir);

// The object key of the agent: the storage settings' location exactly as received, or the default key when
// there is none. A location that is empty or only white space names no object: nothing (a missing agent).
std::optional<std::string> authlib_injector_key(const std::optional<std::string>& override_key);

// Makes the agent present and current; the target's path, or the failure text of the download (or of a blank
// location with no local copy to fall back on). Blocks the caller for one listing and at most one download.
Result<std::filesystem::path, std::string> ensure_authlib_injector(const http::Client& client, std::string_view base_url,
                                                                   const std::filesystem::path& build_dir,
                                                                   const std::optional<std::string>& override_key,
                                                                   S3Auth auth, const S3Limits& limits = {});

// What the launch makes of the agent step: a failure with a usable jar still in place is only logged, and the
// launch goes on with that jar; with no jar at all the game could not sign in to the network's servers, so the
// launch stops with a text that says so.
Result<std::filesystem::path, std::string> require_authlib_injector(
    const Result<std::filesystem::path, std::string>& outcome, const std::filesystem::path& build_dir);

}  // namespace qm::sync
