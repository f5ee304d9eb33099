// The download of one object of the store into one file of the game folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/http.hpp"
#include "common/result.hpp"
#include "platform/durable_file.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"

namespace qm::sync {

// The temporary file of a download: beside the target, the target's extension replaced by a fresh random
// UUID (32 hex digits) and ".part" ("minecraft.jar" -> "minecraft.<uuid>.part").
std::filesystem::path temporary_download_path(const std::filesystem::path& target);

// Why a folder below one of ours could not be made, as the player reads it: a link where a folder must be
// (nothing is ever written through a link, which could lead out of the game folder), else the system's message.
std::string folder_failure_reason(const platform::FolderFailure& failure);

// Fetches the object with a signed GET (three attempts, pauses of 1x and 2x the retry pause; a 404 ends it at
// once) and stores it as `target`: the body goes into the temporary file (created anew, never through a link),
// which then replaces the target by a rename, so the target is either the old file or the complete new one. A
// gzip-compressed "servers.dat" is stored decompressed (at most kMaxServersDatBytes; a larger one as received).
// The target's folder is created when missing. A failed call leaves no temporary file. Blocks the calling
// thread. The error is the Russian text shown to the user.
Result<Unit, std::string> download_s3_file(const http::Client& client, std::string_view base_url, std::string_view key,
                                           const std::filesystem::path& target, S3Auth auth,
                                           const S3Limits& limits = {});

// What the caller knows of the object from its listing or the manifest: a received body of another size, or
// whose MD5 differs from a plain-MD5 entity tag, is a failed attempt (tried again like a broken transfer) and
// never replaces the target. 0 and "" mean unknown; a multipart tag is not checked.
struct DownloadExpectation {
    std::uint64_t size = 0;
    std::string etag;
};

// The same download into `target` below the folder `root` (the stage's own folder: the build, assets or Java
// folder), checked against `expected`, and given up as soon as `stop` is requested (within about a second, also
// while the transfer stalls or between attempts): the temporary file is then removed, the target is left as it
// was, and the error says the download was stopped. The folders between `root` and the target are created
// when missing and must be real folders: a link among them fails the download before any request
// ("Ошибка создания папки {}: ..."), so that nothing is written outside `root`.
Result<Unit, std::string> download_s3_file(const http::Client& client, std::string_view base_url, std::string_view key,
                                           const std::filesystem::path& root, const std::filesystem::path& target,
                                           S3Auth auth, const S3Limits& limits, const DownloadExpectation& expected,
                                           std::stop_token stop);

}  // namespace qm::sync
