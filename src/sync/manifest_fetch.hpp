// The fetch of a build's manifest from the object store: one signed GET per attempt, three attempts with
// growing pauses, a 404 ending it at once, and failure texts that name the build for the player.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "net/http.hpp"
#include "common/result.hpp"
#include "sync/manifest.hpp"
#include "sync/retry.hpp"
#include "sync/s3_request.hpp"
#include "sync/s3_sign.hpp"

namespace qm::sync {

// What one GET of the manifest gave.
struct ManifestReply {
    enum class Outcome {
        Ok,           // 2xx and the whole body read
        HeadTimeout,  // no response in time
        Transport,    // the request failed before a response
        BodyTimeout,  // 2xx, then the body took too long
        BodyError,    // 2xx, then the body broke off
        Status,       // a status outside 200-299
    };
    Outcome outcome = Outcome::Transport;
    long status = 0;
    std::string text;  // Ok: the body; Status: the body as text ("" when unreadable); otherwise the error
};

// One attempt: a freshly signed GET of the URL.
using ManifestGet = std::function<ManifestReply(const StoreUrl& url)>;

// The fetch over a given attempt step and pause (the pause after a failed attempt n of 1 or 2 is
// n × `retry_pause`; an empty pause sleeps). Blocks the caller.
Result<ClientManifest, std::string> fetch_manifest_with(const ManifestGet& get, const Pause& pause,
                                                        std::chrono::milliseconds retry_pause,
                                                        std::string_view base_url, std::string_view game_version,
                                                        std::string_view server_slug);

// The fetch on the launch's download client, signed with `auth`, under the limits of object-store requests.
// Blocks the caller.
Result<ClientManifest, std::string> fetch_manifest(const http::Client& client, std::string_view base_url,
                                                   const S3Auth& auth, std::string_view game_version,
                                                   std::string_view server_slug, const S3Limits& limits = {});

}  // namespace qm::sync
