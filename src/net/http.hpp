// The HTTP client of the launcher, on libcurl: TLS checked against the system trust store, proxies from the
// environment, explicit time-outs, no redirects unless a request asks for them. A client is a cheap handle: its
// copies share the kept connections, and every request goes out on a connection already open where one is free
// (a thread at a time per connection). Bodies are read whole (with a size cap) or streamed to callbacks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace qm::http {

using Millis = std::chrono::milliseconds;

struct ClientSettings {
    Millis connect_timeout{10'000};
    std::optional<Millis> total_timeout;  // from connecting until the body has been read; none = no limit
    std::chrono::seconds tcp_keepalive{15};
    std::chrono::seconds idle_timeout{30};     // a pooled connection idle this long is closed
    // Connections kept open between requests; none = as many as requests ran at once.
    std::optional<long> max_idle_connections;
    std::string user_agent;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// The most redirects one request follows; the next one fails it.
inline constexpr int kMaxRedirects = 10;

// What a GET or a HEAD does with a redirect (301, 302, 303, 307 or 308 with a Location); other methods never
// follow one.
enum class Redirects {
    // The redirect is the response. The back-end calls and the object store: their answers come from the
    // address the launcher was given, or not at all.
    Never,
    // The redirect is followed, at most kMaxRedirects times, with the same method and headers, and only the
    // final answer is seen (its head, its body, its entity tag). A hop from https goes to https only, a hop
    // from a loopback host stays on loopback, and plain http goes to loopback hosts only; any other hop fails
    // the request (ErrorKind::Redirect). The Authorization header goes to the origin (scheme, host and port) of
    // the first address only: it is dropped at the first hop to another origin and not sent again on that
    // chain, even when a later hop comes back. The bodies of the redirects are read and thrown away.
    Follow,
};

struct Request {
    std::string method = "GET";  // GET, POST or HEAD
    std::string url;
    Headers headers;
    std::string body;
    std::optional<Millis> total_timeout;  // overrides the client's
    std::optional<Millis> head_timeout;   // from the start until the response head has arrived
    std::optional<Millis> chunk_timeout;  // the longest silence allowed while the body arrives
    std::optional<Millis> body_timeout;   // from the response head until the whole body has arrived
    std::optional<std::uint64_t> max_body_bytes;  // a larger body (announced or received) fails the request
    bool path_as_is = false;  // send the path exactly as given (signed requests)
    Redirects redirects = Redirects::Never;
    // The size of the library's receive buffer, 0 for its default (16 KiB); a large body streamed to disk
    // takes far fewer reads and writes with a larger one.
    std::size_t receive_buffer = 0;
    // A stop requested here aborts the transfer (ErrorKind::Aborted), also while it waits for data: the
    // library looks at it at least once a second.
    std::stop_token stop;
};

struct Response {
    long status = 0;
    Headers headers;  // names lower-cased, in arrival order
    std::string body;
    // The first header of that name (lower-case), if any.
    std::optional<std::string> header(std::string_view name) const;
};

enum class ErrorKind {
    Setup,     // the request could not be built
    Connect,   // no connection (refused, DNS, TLS handshake and certificate errors)
    Timeout,   // a time-out of the request, its head or a body chunk
    TooLarge,  // the body exceeds max_body_bytes
    Aborted,   // a callback asked to stop
    Transfer,  // the transfer broke off (truncated body, reset connection, ...)
    Redirect,  // a redirect that the request may not follow (one too many, to plain http, off loopback, no URL)
};

struct Error {
    ErrorKind kind;
    std::string text;  // the library's description, for the log
    // The status of the answer when its head had arrived before the failure (the body broke off, was too
    // large, or a callback stopped it); 0 when no answer arrived at all, and for a refused redirect (its text
    // names the hop: the redirect is no answer to the request).
    long status = 0;
};

class Client {
public:
    // Builds a client with its own kept connections.
    static Result<Client, Error> create(ClientSettings settings);
    const ClientSettings& settings() const;

    // Sends the request and reads the whole body (any status is a response).
    Result<Response, Error> send(const Request& request) const;

    // Sends the request and streams the body: `on_head` sees the status and headers once they are complete
    // (return false to stop without reading the body), `on_data` each chunk (return false to stop). The
    // returned response has an empty body. An exception thrown by a callback ends the transfer and is rethrown
    // here once libcurl has returned.
    using OnHead = std::function<bool(const Response&)>;
    using OnData = std::function<bool(std::string_view)>;
    Result<Response, Error> stream(const Request& request, const OnHead& on_head, const OnData& on_data) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

std::string_view error_kind_name(ErrorKind kind);

// From now on every request of every client trusts the certificate authorities of this PEM file alone, in place
// of the system's trust store. The launcher never does this; its tests under Wine do, since Wine's TLS layer
// checks a server's certificate only against a CA file named this way (and takes any certificate otherwise).
void trust_only_ca_file(const std::filesystem::path& file);

}  // namespace qm::http
