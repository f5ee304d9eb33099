/*
 * Runs blocking HTTP transfers on libcurl and takes URLs apart. Client::create makes a share of
 * connections, DNS answers and TLS sessions; each stream call sets up its own easy handle on it
 * and a Transfer on the stack, which the header, body and progress callbacks fill or stop. Once
 * libcurl returns, stream turns the Transfer into a Response or an Error. The URL functions clean
 * and escape their input, let libcurl's URL parser split it, and write the parts back in one
 * normal form.
 */
#include "api/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/text.hpp"

namespace qm::http {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global set-up has to happen once, before its other functions are used from several
// threads. The entry points of this code that may be the first to touch libcurl call this, and
// call_once makes repeated calls harmless.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// What a client keeps between transfers. Each stream call destroys its easy handle at the end, so
// connections can be reused only because they live in this share.
struct Client::Impl {
    ClientSettings settings;
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, indexed by libcurl's own curl_lock_data value.
    std::mutex locks[CURL_LOCK_DATA_LAST];

    // The destructor's body runs before the members are destroyed, so the mutexes still exist
    // while curl_share_cleanup calls the lock functions. The pointer is null when create failed to
    // get a share.
    ~Impl() {
        if (share) curl_share_cleanup(share);
    }

    // The access mode is ignored: shared and exclusive requests both take the mutex alone, which
    // is stricter than needed but correct for either.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->locks[data].unlock(); }
};

namespace {

// The state of one stream call, passed to the callbacks as their user pointer. It points at the
// caller's request and callbacks without owning them, which holds because stream does not return
// before the transfer is over.
struct Transfer {
    const Request* request;
    const Client::OnHead* on_head = nullptr;
    const Client::OnData* on_data = nullptr;
    Response response;
    // Switches on_progress from the head timeout to the two body timeouts, and decides whether an
    // error reports the status.
    bool head_done = false;
    bool stopped_by_callback = false;
    // The reason a callback had for ending the transfer. libcurl itself would report just a
    // general write or abort error, so stream looks here first.
    std::optional<ErrorKind> own_error;
    std::string own_text;
    Clock::time_point start = Clock::now();
    // Restarted by finish_head and by each chunk; chunk_timeout is measured from it.
    Clock::time_point last_data = Clock::now();
    Clock::time_point head_at = Clock::now();
    std::uint64_t received = 0;

    // The first reason wins; a later one cannot overwrite what really ended the transfer.
    void fail(ErrorKind k, std::string t) {
        if (!own_error) {
            own_error = k;
            own_text = std::move(t);
        }
    }

    // Called once the header block of the final response is complete.
    bool finish_head() {
        // Set before the checks below, so that an answer refused by them still reports its status
        // in the error.
        head_done = true;
        last_data = head_at = Clock::now();
        // Lets an answer that announces too much fail before its body is fetched. The comparison
        // is strict: with a cap of 8388608 a length of 8388608 passes and 8388609 fails. A missing
        // or unreadable length is passed over, as on_body counts the bytes that really arrive.
        if (request->max_body_bytes) {
            if (auto len = response.header("content-length")) {
                try {
                    if (std::stoull(*len) > *request->max_body_bytes) {
                        fail(ErrorKind::TooLarge, "announced body larger than " + std::to_string(*request->max_body_bytes));
                        return false;
                    }
                } catch (...) {
                }
            }
        }
        // Asked after the size check, so the caller's callback is not run for an answer that is
        // already too large.
        if (on_head && !(*on_head)(response)) {
            stopped_by_callback = true;
            return false;
        }
        return true;
    }
};

// libcurl calls this with one complete header line at a time, the status line and the closing
// blank line included. Returning anything other than size * n makes libcurl end the transfer.
size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (text::starts_with(line, "HTTP/")) {
        // A new response (after a 100 Continue, say): start over.
        t->response.headers.clear();
        auto sp = line.find(' ');
        // Takes the three characters after the first space: "HTTP/1.1 404 Not Found" gives 404,
        // and "HTTP/2 204" gives 204.
        t->response.status = sp == std::string_view::npos ? 0 : std::atol(std::string(line.substr(sp + 1, 3)).c_str());
        return size * n;
    }
    auto trimmed = text::trim_ascii(line);
    if (trimmed.empty()) {
        // The blank line after an interim answer such as 100 Continue does not end the head, since
        // the final response is still to come.
        if (t->response.status >= 100 && t->response.status < 200) return size * n;
        if (!t->finish_head()) return 0;
        return size * n;
    }
    auto colon = trimmed.find(':');
    if (colon != std::string_view::npos) {
        t->response.headers.emplace_back(text::to_lower_ascii(trimmed.substr(0, colon)),
                                         std::string(text::trim_ascii(trimmed.substr(colon + 1))));
    }
    return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    // Covers a body that starts while the head has not been marked complete, so size check and
    // head callback come before the first byte in each case.
    if (!t->head_done && !t->finish_head()) return 0;
    t->last_data = Clock::now();
    // Counted before the chunk is passed on: the chunk that crosses the cap reaches neither the
    // receiver nor the stored body.
    t->received += len;
    if (t->request->max_body_bytes && t->received > *t->request->max_body_bytes) {
        t->fail(ErrorKind::TooLarge, "body larger than " + std::to_string(*t->request->max_body_bytes));
        return 0;
    }
    // With a receiver the chunks go to it alone and response.body stays empty; without one they
    // are collected there.
    if (t->on_data) {
        if (!(*t->on_data)(std::string_view(data, len))) {
            t->stopped_by_callback = true;
            return 0;
        }
    } else {
        t->response.body.append(data, len);
    }
    return len;
}

// libcurl calls this often during a transfer and about once a second while nothing moves, so a
// stop request or an expired limit takes effect with that delay. A non-zero return ends the
// transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->request->stop.stop_requested()) {
        t->fail(ErrorKind::Aborted, "stopped by the caller");
        return 1;
    }
    auto now = Clock::now();
    // Measured from the creation of the Transfer, so resolving the name, connecting and sending
    // the request all count towards it.
    if (!t->head_done && t->request->head_timeout && now - t->start > *t->request->head_timeout) {
        t->fail(ErrorKind::Timeout, "no response head within " + std::to_string(t->request->head_timeout->count()) + " ms");
        return 1;
    }
    // Limits the silence between chunks, not the whole body: with 5000 ms, a chunk every 4 seconds
    // passes for as long as body_timeout, checked next, allows.
    if (t->head_done && t->request->chunk_timeout && now - t->last_data > *t->request->chunk_timeout) {
        t->fail(ErrorKind::Timeout, "no body data for " + std::to_string(t->request->chunk_timeout->count()) + " ms");
        return 1;
    }
    if (t->head_done && t->request->body_timeout && now - t->head_at > *t->request->body_timeout) {
        t->fail(ErrorKind::Timeout, "body not complete within " + std::to_string(t->request->body_timeout->count()) + " ms");
        return 1;
    }
    return 0;
}

// Groups libcurl's codes by what the caller can conclude. TLS and certificate failures count as
// Connect, because no usable connection came about. A connect attempt that runs out of time is
// reported by libcurl as CURLE_OPERATION_TIMEDOUT and is therefore a Timeout.
ErrorKind classify(CURLcode c) {
    switch (c) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return ErrorKind::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return ErrorKind::Timeout;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ErrorKind::Setup;
        default:
            return ErrorKind::Transfer;
    }
}

}  // namespace

// The comparison is exact, so the name must be given in lower case. For a repeated header the
// first value is returned.
std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return std::nullopt;
}

Result<Client, Error> Client::create(ClientSettings settings) {
    global_init();
    auto impl = std::make_shared<Impl>();
    impl->settings = std::move(settings);
    impl->share = curl_share_init();
    if (!impl->share) return err(Error{ErrorKind::Setup, "cannot create the connection cache"});
    // The lock functions and their user pointer are in place before data is shared, as transfers
    // on several threads may use the share at once. The pointer stays valid when impl is moved
    // into the client, since the Impl itself does not move.
    curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get());
    curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    Client c;
    c.impl_ = std::move(impl);
    return c;
}

const ClientSettings& Client::settings() const { return impl_->settings; }

// Without callbacks each status is accepted and the body is gathered in the response.
Result<Response, Error> Client::send(const Request& request) const { return stream(request, nullptr, nullptr); }

// Blocks until the transfer ends; the request and both callbacks must live that long. An HTTP
// error status is not an Error here: a 404 comes back as an ordinary Response unless on_head
// refuses it.
Result<Response, Error> Client::stream(const Request& request, const OnHead& on_head, const OnData& on_data) const {
    CURL* h = curl_easy_init();
    if (!h) return err(Error{ErrorKind::Setup, "cannot create a transfer"});
    const auto& s = impl_->settings;
    Transfer t;
    t.request = &request;
    // An empty std::function becomes a null pointer, so the callbacks need to test the pointer
    // alone before calling.
    t.on_head = on_head ? &on_head : nullptr;
    t.on_data = on_data ? &on_data : nullptr;
    // Zeroed so that an untouched buffer can be told from a message further down. libcurl writes
    // into it during the transfer, so it must outlive the handle.
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
    // Keeps libcurl from using signals for its timeouts, which would not work in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // libcurl can handle further schemes, file among them; a URL with one of those fails instead
    // of being opened.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Through a proxy the CONNECT answer would otherwise reach the header callback as if it were the response.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
    // The request's own limit takes precedence over the client's. With neither, the option is left
    // alone, and libcurl sets no total limit by default.
    auto total = request.total_timeout ? request.total_timeout : s.total_timeout;
    if (total) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total->count()));
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, static_cast<long>(s.tcp_keepalive.count()));
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, static_cast<long>(s.tcp_keepalive.count()));
    // A pooled connection that has been idle longer than this many seconds is not used again.
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(s.idle_timeout.count()));
    if (s.max_idle_connections) curl_easy_setopt(h, CURLOPT_MAXCONNECTS, *s.max_idle_connections);
    if (!s.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, s.user_agent.c_str());
    // Otherwise libcurl would remove "/./" and "/../" from the path before sending it.
    if (request.path_as_is) curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    if (request.receive_buffer) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(request.receive_buffer));
    // Bodies are taken as they are sent: no transparent decompression that would change sizes and digests.
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);

    // HEAD needs NOBODY: setting only the method's name would leave libcurl waiting for a body
    // that does not come.
    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // libcurl keeps this pointer and does not copy the data, which is another reason why the
        // request must outlive the transfer. The size is given explicitly, so zero bytes inside
        // the body do not cut it short.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_slist* headers = nullptr;
    bool has_expect = false;
    for (const auto& [k, v] : request.headers) {
        // curl_slist_append copies the text, so the temporary string may go. The list itself is
        // not copied by the handle and is freed only after the handle's clean-up.
        headers = curl_slist_append(headers, (k + ": " + v).c_str());
        if (text::iequals_ascii(k, "expect")) has_expect = true;
    }
    // A name with nothing after the colon tells libcurl to leave that header out. It could
    // otherwise add "Expect: 100-continue" to larger POSTs and wait for the interim answer before
    // sending the body.
    if (!has_expect) headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    // The progress callback is switched on only when it has something to watch. libcurl's default
    // for NOPROGRESS is 1, which would keep it silent.
    if (request.head_timeout || request.chunk_timeout || request.body_timeout || request.stop.stop_possible()) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    CURLcode rc = curl_easy_perform(h);
    // The returned bool is not needed: a refusal is recorded in own_error or stopped_by_callback,
    // and both are read below.
    if (rc == CURLE_OK && !t.head_done) t.finish_head();  // a HEAD answer or an empty body
    long status = 0;
    // Must be read before the clean-up destroys the handle.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);

    // 0 means that no complete head arrived, which callers use to tell "no answer" from "answer
    // broke off". A refused connection gives 0; a 200 whose body is cut short gives 200.
    long answered = t.head_done ? (t.response.status ? t.response.status : status) : 0;
    // The order matters: an abort by one of the callbacks also makes rc an error, and checking rc
    // first would hide the real reason behind a general Transfer error.
    if (t.own_error) return err(Error{*t.own_error, t.own_text, answered});
    if (t.stopped_by_callback) return err(Error{ErrorKind::Aborted, "stopped by the receiver", answered});
    if (rc != CURLE_OK) {
        // The buffer usually tells more than the code's fixed text, which serves when libcurl
        // wrote nothing.
        std::string text = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        return err(Error{classify(rc), std::move(text), answered});
    }
    if (status) t.response.status = status;
    return std::move(t.response);
}

std::string_view error_kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Setup: return "setup";
        case ErrorKind::Connect: return "connect";
        case ErrorKind::Timeout: return "timeout";
        case ErrorKind::TooLarge: return "too large";
        case ErrorKind::Aborted: return "aborted";
        case ErrorKind::Transfer: return "transfer";
    }
    return "?";
}

// Escapes each byte outside letters, digits and "-._~", so the slash goes too: "a b/c" becomes
// "a%20b%2Fc". Three characters per byte is the worst case, hence the reserve.
std::string encode_component(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    // Read as unsigned char so that the two hex digits are valid indices for bytes from 0x80 up:
    // 0xC3 gives "%C3".
    for (unsigned char c : s) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

namespace {

// Parses the URL as given, without the cleaning and escaping that parse_url does first. The flag
// admits schemes libcurl cannot transfer; an unparsable URL or a missing part gives nothing.
std::optional<std::string> url_part(std::string_view url, CURLUPart part) {
    global_init();
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::string> out;
    if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* p = nullptr;
        if (curl_url_get(u, part, &p, 0) == CURLUE_OK && p) {
            out = p;
            curl_free(p);
        }
    }
    curl_url_cleanup(u);
    return out;
}

}  // namespace

std::optional<std::string> url_host(std::string_view url) {
    auto h = url_part(url, CURLUPART_HOST);
    if (!h) return std::nullopt;
    std::string host = text::to_lower_ascii(*h);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

std::optional<std::string> url_scheme(std::string_view url) {
    auto s = url_part(url, CURLUPART_SCHEME);
    if (!s) return std::nullopt;
    return text::to_lower_ascii(*s);
}

bool is_loopback_host(std::string_view host) {
    std::string h = text::to_lower_ascii(host);
    if (h == "localhost" || h == "::1" || h == "[::1]") return true;
    if (!text::starts_with(h, "127.")) return false;
    // four decimal parts, each 0-255
    auto parts = text::split(h, '.');
    if (parts.size() != 4) return false;
    for (auto p : parts) {
        // Three digits at most keep the number below 1000, so it cannot overflow before the test
        // against 255.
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

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_percent(std::string& out, unsigned char c) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
}

}  // namespace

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

namespace {

bool is_scheme_char(char c, bool first) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The position just after "scheme://", or npos when the text does not start that way.
std::size_t authority_start(std::string_view s) {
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
    std::size_t start = 0;
    if (auto a = authority_start(s); a != std::string_view::npos) {
        // The authority is left as written for libcurl to judge, and a URL that ends with it needs
        // no escaping at all. A reference without an authority is escaped from its first byte.
        start = s.find_first_of("/?#", a);
        if (start == std::string_view::npos) return std::string(s);
    }
    std::string out(s.substr(0, start));
    for (unsigned char c : s.substr(start)) {
        // "%" is not in the list, so escapes that are already there survive: "/a%20b c" becomes
        // "/a%20b%20c".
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

// Copies the part and frees libcurl's own string. An absent part gives nothing, which lets
// read_url tell a missing query from a present one.
std::optional<std::string> get_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* p = nullptr;
    if (curl_url_get(u, part, &p, flags) != CURLUE_OK || !p) return std::nullopt;
    std::string out = p;
    curl_free(p);
    return out;
}

// Builds the normal form that parse_url and resolve_url return: scheme and host in lower case, a
// path of at least "/", and a host that is not empty.
std::optional<Url> read_url(CURLU* u) {
    auto scheme = get_part(u, CURLUPART_SCHEME);
    auto host = get_part(u, CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    Url url;
    url.scheme = text::to_lower_ascii(*scheme);
    url.user = get_part(u, CURLUPART_USER).value_or("");
    url.password = get_part(u, CURLUPART_PASSWORD).value_or("");
    url.host = text::to_lower_ascii(*host);
    url.port = get_part(u, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).value_or("");
    url.path = escape_these(get_part(u, CURLUPART_PATH).value_or("/"), "`{}");
    if (url.path.empty()) url.path = "/";
    bool special = url.scheme == "http" || url.scheme == "https";
    // The apostrophe is escaped in the query of http and https only; other schemes keep theirs.
    if (auto q = get_part(u, CURLUPART_QUERY)) url.query = special ? escape_these(*q, "'") : *q;
    if (auto f = get_part(u, CURLUPART_FRAGMENT)) url.fragment = escape_these(*f, "`");
    return url;
}

// Owns the libcurl URL handle and frees it on every way out. Copying is forbidden, since two
// owners would free it twice.
struct UrlHandle {
    CURLU* u;
    UrlHandle() : u(curl_url()) {}
    ~UrlHandle() {
        if (u) curl_url_cleanup(u);
    }
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;
    // On a handle that already holds a URL, libcurl resolves a relative text against it;
    // resolve_url depends on this. A handle that could not be created gives false.
    bool set(const std::string& text) {
        return u && curl_url_set(u, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }
};

}  // namespace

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

std::string url_for_log(std::string_view text) {
    std::string out(text);
    auto scheme_end = out.find("://");
    std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    auto end = out.find_first_of("/?#", start);
    if (end == std::string::npos) end = out.size();
    // Searched backwards from the end of the authority, because a password may itself contain "@";
    // one in the path or query lies beyond that end and is kept.
    auto at = out.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) out.erase(start, at + 1 - start);
    return out;
}

std::optional<Url> parse_url(std::string_view text) {
    global_init();
    std::string cleaned = clean_url_input(text);
    auto a = authority_start(cleaned);
    if (a == std::string::npos || a == 2) return std::nullopt;  // no scheme: not absolute
    UrlHandle h;
    if (!h.set(pre_encode(cleaned))) return std::nullopt;
    return read_url(h.u);
}

std::optional<Url> resolve_url(const Url& base, std::string_view reference) {
    global_init();
    UrlHandle h;
    if (!h.set(base.text())) return std::nullopt;
    if (!h.set(pre_encode(clean_url_input(reference)))) return std::nullopt;
    return read_url(h.u);
}

std::string status_text(long status) {
    static constexpr std::pair<long, std::string_view> phrases[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
        {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
        {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
        {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"},
        {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
        {413, "Payload Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
        {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"},
        {425, "Too Early"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
        {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
        {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
    };
    // A code that is not in the table gives its number alone: 404 becomes "404 Not Found", 599
    // becomes "599".
    for (const auto& [code, phrase] : phrases)
        if (code == status) return std::to_string(status) + " " + std::string(phrase);
    return std::to_string(status);
}

// Makes the text one segment: "/" and "%" are escaped, so "a/b%20" becomes "a%2Fb%2520" and an
// escape in the input is sent literally. Tabs and line breaks are dropped. Dots stay as they are,
// so a caller has to handle "." and ".." itself, as segment_path does.
std::string encode_path_segment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (unsigned char c : segment) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        bool escape = c < 0x20 || c >= 0x7F || std::string_view(" \"#%/<>?`{}\\").find(static_cast<char>(c)) !=
                                                    std::string_view::npos;
        if (escape) append_percent(out, c);
        else out.push_back(static_cast<char>(c));
    }
    return out;
}

}  // namespace qm::http
