#include "sync/s3_request.hpp"

#include <fmt/format.h>

#include "sync/s3_list.hpp"

namespace qm::sync {
namespace {

// More than an S3 error document ever needs; the rest of a larger error body is not read.
constexpr std::size_t kErrorBodyCap = 64 * 1024;

std::string_view reason_phrase(long status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "<unknown status code>";
    }
}

bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

std::string http_status_text(long status) { return fmt::format("{} {}", status, reason_phrase(status)); }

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
