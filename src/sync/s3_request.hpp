// One signed GET to the object store, with its outcome sorted the way the listing and the download report
// failures, and the time limits both use.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace qm::sync {

// The time limits of object-store requests (tests make them short).
struct S3Limits {
    http::Millis head_timeout{10'000};   // connection, request and response head
    http::Millis body_timeout{10'000};   // the whole body of a listing page
    http::Millis chunk_timeout{10'000};  // the longest silence while an object's body arrives
    http::Millis retry_pause{300};       // times the attempt number, after every failed attempt but the last
};

struct S3Exchange {
    enum class Outcome {
        Ok,           // 2xx and the whole body taken
        HeadTimeout,  // no response head in time
        Transport,    // the request failed before a head (connection, TLS, a request that cannot be built)
        Status,       // a status outside 200-299; `error` holds the store's Code and Message only
        BodyTimeout,  // 2xx, then the body limit passed
        BodyError,    // 2xx, then the body broke off
        Stopped,      // the receiver of the body stopped it
    };
    Outcome outcome = Outcome::Transport;
    long status = 0;
    std::string error;  // the library's text, or the error summary for Status
};

// Callbacks for a 2xx reply: `on_head` once the head is there, `on_data` for every chunk; false stops the
// transfer (outcome Stopped).
struct S3BodySink {
    std::function<bool()> on_head;
    std::function<bool(std::string_view)> on_data;
};

// Sends the signed request. The body of a reply outside 200-299 is read up to a cap and reduced to the store's
// Code and Message; when it cannot be read in time it counts as empty.
S3Exchange send_s3_get(const http::Client& client, const http::Request& request, const S3BodySink& sink);

}  // namespace qm::sync
