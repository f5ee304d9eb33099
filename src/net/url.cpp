/*
 * Parses, resolves and writes URLs, leaving the splitting to libcurl's URL parser and adding a
 * browser's cleaning and escaping around it. Absolute and relative text take one path: trim,
 * escape what the parser must not see raw, set it on a handle, read the parts back, normalise
 * them. The order matters, since the parser gets text that is already escaped and the last escapes
 * go onto parts already split. The log, loopback and encoding helpers work on plain text and never
 * touch a handle.
 */
#include "net/url.hpp"

#include "common/text.hpp"
#include "net/curl_owners.hpp"

namespace qm::http {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Takes an unsigned char because a negative char would index outside kHex. Byte 0xE9 gives 14 and
// 9, written "%E9".
void append_percent(std::string& out, unsigned char c) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
}

unsigned int parser_flags(UrlReading how) {
    unsigned int flags = 0;
    if (how.any_scheme) flags |= CURLU_NON_SUPPORT_SCHEME;
    // Without this flag libcurl collapses dot segments, so "/a/../b" would be read as "/b".
    if (how.keep_dot_segments) flags |= CURLU_PATH_AS_IS;
    return flags;
}

// Sets the text on the handle: on a handle that already holds a URL, a relative text is resolved against it.
Result<curl::Url, std::string> set_url(curl::Url u, const std::string& text, UrlReading how) {
    // Catches the null handle that new_url passes on when curl_url fails, so callers need no check
    // of their own.
    if (!u) return err(std::string("out of memory"));
    auto rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), parser_flags(how));
    if (rc != CURLUE_OK) return err(std::string(curl_url_strerror(rc)));
    return u;
}

curl::Url new_url() {
    curl::global_init();
    return curl::Url(curl_url());
}

// Absent parts become empty strings, but query and fragment stay optional so that the writer knows
// whether to put "?" or "#".
UrlParts parts_of(const curl::Url& u) {
    UrlParts p;
    p.scheme = text::to_lower_ascii(curl::url_part(u, CURLUPART_SCHEME).value_or(""));
    p.user = curl::url_part(u, CURLUPART_USER).value_or("");
    p.password = curl::url_part(u, CURLUPART_PASSWORD).value_or("");
    p.host = curl::url_part(u, CURLUPART_HOST).value_or("");
    p.port = curl::url_part(u, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).value_or("");
    p.path = curl::url_part(u, CURLUPART_PATH).value_or("");
    p.query = curl::url_part(u, CURLUPART_QUERY);
    p.fragment = curl::url_part(u, CURLUPART_FRAGMENT);
    return p;
}

bool is_scheme_char(char c, bool first) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The position just after "scheme://", or npos when the text does not start that way.
std::size_t authority_start(std::string_view s) {
    // The result 2 can only mean a text without a scheme, because a scheme has at least one letter
    // and so gives 4 or more. parse_url relies on this.
    if (text::starts_with(s, "//")) return 2;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':') return (i > 0 && s.substr(i, 3) == "://") ? i + 3 : std::string_view::npos;
        if (!is_scheme_char(s[i], i == 0)) return std::string_view::npos;
    }
    return std::string_view::npos;
}

// Escapes, after the authority, the bytes that every part of a URL escapes (controls, space, quote, angle
// brackets, non-ASCII), so that libcurl sees none of them raw: it would refuse some and write others its own way.
std::string pre_encode(std::string_view s) {
    // Text without an authority is a relative reference and is escaped from its first byte.
    std::size_t start = 0;
    if (auto a = authority_start(s); a != std::string_view::npos) {
        start = s.find_first_of("/?#", a);
        // Nothing follows the authority, so there is nothing to escape; the host is left to the
        // parser.
        if (start == std::string_view::npos) return std::string(s);
    }
    std::string out(s.substr(0, start));
    for (unsigned char c : s.substr(start)) {
        // "%" is not in this list, so escapes already present are kept instead of being doubled:
        // "/a b%20c" becomes "/a%20b%20c".
        if (c < 0x20 || c >= 0x7F || c == ' ' || c == '"' || c == '<' || c == '>') append_percent(out, c);
        else out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string escape_these(std::string_view s, std::string_view set) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (set.find(c) != std::string_view::npos) append_percent(out, static_cast<unsigned char>(c));
        else out.push_back(c);
    }
    return out;
}

// The browser's normal form of what the parser read; nothing for a URL without a host.
std::optional<Url> normal_form(UrlParts p) {
    if (p.scheme.empty() || p.host.empty()) return std::nullopt;
    Url url;
    url.scheme = std::move(p.scheme);
    url.user = std::move(p.user);
    url.password = std::move(p.password);
    url.host = text::to_lower_ascii(p.host);
    url.port = std::move(p.port);
    // These are escaped per part because the sets differ: a backquote is escaped in the path and
    // the fragment, but not in the query. An empty path becomes "/".
    url.path = escape_these(p.path.empty() ? "/" : p.path, "`{}");
    bool special = url.scheme == "http" || url.scheme == "https";
    if (p.query) url.query = special ? escape_these(*p.query, "'") : *p.query;
    if (p.fragment) url.fragment = escape_these(*p.fragment, "`");
    return url;
}

constexpr UrlReading kBrowserReading{.any_scheme = true, .keep_dot_segments = false};

}  // namespace

// Reads the text as given, without the cleaning, escaping or normal form that parse_url adds.
Result<UrlParts, std::string> read_url_parts(std::string_view text, UrlReading how) {
    auto u = set_url(new_url(), std::string(text), how);
    if (!u) return err(std::move(u).error());
    return parts_of(*u);
}

std::string Url::text() const {
    std::string out = scheme + "://";
    if (!user.empty() || !password.empty()) out += user + (password.empty() ? "" : ":" + password) + "@";
    out += text_without_credentials().substr(scheme.size() + 3);
    return out;
}

std::string Url::text_without_credentials() const {
    std::string out = scheme + "://" + host;
    if (!port.empty()) out += ":" + port;
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::optional<Url> parse_url(std::string_view text) {
    std::string cleaned = clean_url_input(text);
    auto a = authority_start(cleaned);
    if (a == std::string::npos || a == 2) return std::nullopt;  // no scheme: not absolute
    auto parts = read_url_parts(pre_encode(cleaned), kBrowserReading);
    if (!parts) return std::nullopt;
    return normal_form(std::move(*parts));
}

std::optional<Url> resolve_url(const Url& base, std::string_view reference) {
    // The base goes on the handle first, credentials included; the second set_url on that same
    // handle then resolves the reference against it.
    auto on_base = set_url(new_url(), base.text(), kBrowserReading);
    if (!on_base) return std::nullopt;
    auto resolved = set_url(std::move(*on_base), pre_encode(clean_url_input(reference)), kBrowserReading);
    if (!resolved) return std::nullopt;
    return normal_form(parts_of(*resolved));
}

std::string clean_url_input(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    std::string out;
    out.reserve(e - b);
    for (char c : s.substr(b, e - b))
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    return out;
}

// Uses plain searches, so it also works on text that no parser would accept.
std::string url_for_log(std::string_view text) {
    std::string out(text);
    auto scheme_end = out.find("://");
    std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    auto end = out.find_first_of("/?#", start);
    if (end == std::string::npos) end = out.size();
    auto at = out.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) out.erase(start, at + 1 - start);
    return out;
}

bool is_loopback_host(std::string_view host) {
    std::string h = text::to_lower_ascii(host);
    if (h == "localhost" || h == "::1" || h == "[::1]") return true;
    if (!text::starts_with(h, "127.")) return false;
    // four decimal parts, each 0-255
    auto parts = text::split(h, '.');
    // Short forms such as "127.1" are not taken as loopback, nor is a name like
    // "127.0.0.1.example.com".
    if (parts.size() != 4) return false;
    for (auto p : parts) {
        // Three digits at most keep v at 999 or below, so it cannot overflow before the range
        // check.
        if (p.empty() || p.size() > 3) return false;
        int v = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        if (v > 255) return false;
    }
    return true;
}

std::string encode_component(std::string_view text, Slash slash) {
    std::string out;
    // Room for the worst case, where each byte becomes three characters.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved || (c == '/' && slash == Slash::Keep)) out.push_back(static_cast<char>(c));
        else append_percent(out, c);
    }
    return out;
}

std::string encode_path_segment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (unsigned char c : segment) {
        // Dropped rather than escaped, as clean_url_input does.
        if (c == '\t' || c == '\n' || c == '\r') continue;
        // "%" is escaped too, so the segment must be raw text: "a/b" becomes "a%2Fb", but an
        // already encoded "a%2Fb" becomes "a%252Fb".
        bool escape = c < 0x20 || c >= 0x7F || std::string_view(" \"#%/<>?`{}\\").find(static_cast<char>(c)) !=
                                                    std::string_view::npos;
        if (escape) append_percent(out, c);
        else out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace qm::http
