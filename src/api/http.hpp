// The HTTP layer of the launcher, on libcurl: TLS checked against the system trust store, proxies from the
// environment, explicit time-outs, no redirects unless asked, and one connection cache per client shared by
// every copy of the handle. Bodies are read whole (with a size cap) or streamed to a callback.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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
    std::optional<long> max_idle_connections;  // kept in the pool; none = the library's default
    std::string user_agent;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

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
};

struct Error {
    ErrorKind kind;
    std::string text;  // the library's description, for the log
    // The status of the answer when its head had arrived before the failure (the body broke off, was too
    // large, or a callback stopped it); 0 when no answer arrived at all.
    long status = 0;
};

class Client {
public:
    // Builds a client with its own connection cache.
    static Result<Client, Error> create(ClientSettings settings);
    const ClientSettings& settings() const;

    // Sends the request and reads the whole body (any status is a response).
    Result<Response, Error> send(const Request& request) const;

    // Sends the request and streams the body: `on_head` sees the status and headers once they are complete
    // (return false to stop without reading the body), `on_data` each chunk (return false to stop). The
    // returned response has an empty body.
    using OnHead = std::function<bool(const Response&)>;
    using OnData = std::function<bool(std::string_view)>;
    Result<Response, Error> stream(const Request& request, const OnHead& on_head, const OnData& on_data) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

std::string_view error_kind_name(ErrorKind kind);

// Percent-encoding of one path segment or query value: everything but A-Z a-z 0-9 - . _ ~ becomes %XX.
std::string encode_component(std::string_view s);

// The host of an absolute URL, lower-cased and without brackets or port; nothing when it has none.
std::optional<std::string> url_host(std::string_view url);
// The scheme of a URL, lower-cased ("https").
std::optional<std::string> url_scheme(std::string_view url);
// True for "localhost", 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

// An absolute hierarchical URL ("scheme://authority/path?query#fragment"), parsed by libcurl and written
// back in the normal form browsers use: scheme and host lower-cased, IPv4 hosts in dotted decimal, IPv6 hosts
// compressed in brackets, a default port left out, dot segments removed, and the characters that may not stand
// raw in a path, query or fragment percent-encoded (upper-case hex; existing %XX kept). Leading and trailing
// C0 controls and spaces are ignored and tabs and line breaks inside are dropped, as browsers do.
struct Url {
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;  // as written in the URL: "example.org", "127.0.0.1", "[::1]"
    std::string port;  // "" when none is given or it is the scheme's default
    std::string path;  // at least "/"
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    std::string text() const;
    // The same without user name and password, for log lines.
    std::string text_without_credentials() const;
};

// Nothing when the text is not an absolute URL of that form or libcurl refuses it.
std::optional<Url> parse_url(std::string_view text);

// A URL text for a log line: any "user:password@" before the host removed, also from a text that does not
// parse (the very addresses that are refused are the ones logged).
std::string url_for_log(std::string_view text);
// The reference ("/a.png", "a.png", "//host/a.png", "?q", or an absolute URL) resolved against the base.
std::optional<Url> resolve_url(const Url& base, std::string_view reference);

// The text as browsers read a URL: leading and trailing C0 controls and spaces cut, tabs and line breaks dropped.
std::string clean_url_input(std::string_view text);

// "404 Not Found": the status and its standard reason phrase (the status alone when it has none).
std::string status_text(long status);

// One path segment as the URL Standard writes it: C0 controls, space, " # % / < > ? ` { } \, DEL and every
// non-ASCII byte become %XX; tabs and line breaks are dropped; everything else stays.
std::string encode_path_segment(std::string_view segment);

}  // namespace qm::http
