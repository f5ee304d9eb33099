// URLs for every client of the launcher: one reader on libcurl's URL parser beneath the browser-style normal form
// (pictures, back-end paths) and the object store's exact form (the signer needs the path as sent), percent-
// encoding, and the log form that hides credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace qm::http {

// The parts of an absolute URL as libcurl's parser gives them back: still percent-encoded, the scheme
// lower-cased, everything else as written.
struct UrlParts {
    std::string scheme;
    std::string user;
    std::string password;
    std::string host;  // an IPv6 literal keeps its brackets
    std::string port;  // "" when none is given or it is the scheme's default
    std::string path;  // "/" at least for a URL with an authority
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

struct UrlReading {
    bool any_scheme = false;         // also schemes libcurl cannot fetch ("data", "mailto"), else refused
    bool keep_dot_segments = false;  // "/a/../b" stays as written, else it becomes "/b"
};

// The one URL reader. The error is the parser's message.
Result<UrlParts, std::string> read_url_parts(std::string_view text, UrlReading how = {});

// An absolute hierarchical URL ("scheme://authority/path?query#fragment") written back in the normal form
// browsers use: scheme and host lower-cased, IPv4 hosts in dotted decimal, IPv6 hosts compressed in brackets, a
// default port left out, dot segments removed, and the characters that may not stand raw in a path, query or
// fragment percent-encoded (upper-case hex; existing %XX kept). Leading and trailing C0 controls and spaces are
// ignored and tabs and line breaks inside are dropped, as browsers do.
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
// The reference ("/a.png", "a.png", "//host/a.png", "?q", or an absolute URL) resolved against the base.
std::optional<Url> resolve_url(const Url& base, std::string_view reference);

// The text as browsers read a URL: leading and trailing C0 controls and spaces cut, tabs and line breaks dropped.
std::string clean_url_input(std::string_view text);

// A URL text for a log line: any "user:password@" before the host removed, also from a text that does not
// parse (the very addresses that are refused are the ones logged).
std::string url_for_log(std::string_view text);

// True for "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool is_loopback_host(std::string_view host);

// Whether encode_component leaves "/" as it is: a path of several segments (an object key) keeps its slashes.
enum class Slash { Encode, Keep };

// Percent-encoding of a query name or value, a path segment or an object key: every byte but
// A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex), byte by byte.
std::string encode_component(std::string_view text, Slash slash = Slash::Encode);

// One path segment as the URL Standard writes it: C0 controls, space, " # % / < > ? ` { } \, DEL and every
// non-ASCII byte become %XX; tabs and line breaks are dropped; everything else stays.
std::string encode_path_segment(std::string_view segment);

}  // namespace qm::http
