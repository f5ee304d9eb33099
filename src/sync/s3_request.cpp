/*
 * Runs one GET through the client's streaming call and sorts how it ended into an S3Exchange. The
 * head callback records the status, which then routes the chunks: a 2xx body goes to the caller's
 * sink, another body into a capped buffer for s3_error_summary. Flags set in the callbacks later
 * tell a deliberate stop from a failed transfer.
 */
#include "sync/s3_request.hpp"

#include <fmt/format.h>

#include "sync/s3_list.hpp"

namespace qm::sync {
namespace {

// More than an S3 error document ever needs; the rest of a larger error body is not read.
constexpr std::size_t kErrorBodyCap = 64 * 1024;

bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

S3Exchange send_s3_get(const http::Client& client, const http::Request& request, const S3BodySink& sink) {
    bool head_seen = false;
    bool sink_stopped = false;
    bool error_body_full = false;
    long status = 0;
    std::string error_body;

    auto on_head = [&](const http::Response& head) {
        head_seen = true;
        status = head.status;
        if (is_success(status) && sink.on_head && !sink.on_head()) {
            sink_stopped = true;
            return false;
        }
        return true;
    };
    auto on_data = [&](std::string_view chunk) {
        if (is_success(status)) {
            if (sink.on_data && !sink.on_data(chunk)) {
                sink_stopped = true;
                return false;
            }
            return true;
        }
        // The buffer never grows past the cap, so this subtraction cannot wrap. With 65,000 bytes
        // held, room is 536: a 1,000-byte chunk adds 536 and ends the transfer.
        auto room = kErrorBodyCap - error_body.size();
        error_body.append(chunk.substr(0, room));
        if (chunk.size() > room) {
            error_body_full = true;
            return false;
        }
        return true;
    };

    auto sent = client.stream(request, on_head, on_data);
    S3Exchange x;
    x.status = status;
    if (head_seen && !is_success(status)) {
        x.outcome = S3Exchange::Outcome::Status;
        // A body cut at the cap is still summarised; after another failure the partial text is
        // dropped and the error stays empty.
        if (sent.ok() || error_body_full) x.error = s3_error_summary(error_body);
        return x;
    }
    if (sent.ok()) {
        x.outcome = S3Exchange::Outcome::Ok;
        x.status = sent->status;
        return x;
    }
    const auto& e = sent.error();
    x.error = e.text;
    // Tested before the error kind, so that a refusal by the sink is not reported as a broken
    // body.
    if (sink_stopped) {
        x.outcome = S3Exchange::Outcome::Stopped;
    } else if (!head_seen) {
        x.outcome = e.kind == http::ErrorKind::Timeout ? S3Exchange::Outcome::HeadTimeout : S3Exchange::Outcome::Transport;
    } else {
        x.outcome = e.kind == http::ErrorKind::Timeout ? S3Exchange::Outcome::BodyTimeout : S3Exchange::Outcome::BodyError;
    }
    return x;
}

}  // namespace qm::sync
