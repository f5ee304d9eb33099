#include "net/http.hpp"

#include <curl/curl.h>

#include <charconv>
#include <exception>
#include <mutex>

#include "common/paths.hpp"
#include "common/text.hpp"
#include "net/curl_owners.hpp"
#include "net/url.hpp"
#include "platform/platform.hpp"
#include "platform/system_proxy.hpp"

namespace qm::http {

namespace {

using Clock = std::chrono::steady_clock;

// The most of a followed redirect's body that is read (and thrown away) so that its connection can serve the
// next hop; a longer one is cut off, and its connection with it.
constexpr std::uint64_t kMaxRedirectBody = 64 * 1024;

// A whole decimal number; nothing for any other text or a value out of range.
template <class T>
std::optional<T> read_decimal(std::string_view s) {
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::mutex ca_file_mutex;
std::string ca_file;  // UTF-8; empty: the system's trust store

std::string trusted_ca_file() {
    std::lock_guard lock(ca_file_mutex);
    return ca_file;
}

// Whether the environment names a proxy: libcurl then takes it (and `no_proxy`) by itself, as it does on Linux.
bool environment_names_proxy() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"})
        if (auto value = platform::env(name); value && !value->empty()) return true;
    return false;
}

// The system's proxy in libcurl's terms. Loopback always goes direct, as the system's own HTTP stack has it.
std::optional<platform::SystemProxy> proxy_of_the_system() {
    if (environment_names_proxy()) return std::nullopt;
    auto proxy = platform::system_proxy();
    if (proxy) proxy->no_proxy += std::string(proxy->no_proxy.empty() ? "" : ",") + "localhost,127.0.0.1,::1";
    return proxy;
}

}  // namespace

void trust_only_ca_file(const std::filesystem::path& file) {
    std::lock_guard lock(ca_file_mutex);
    ca_file = paths::to_utf8(file);
}

// The transfers of a client run on easy handles kept between requests: each has its own connection cache, so
// the next request on the handle reuses the connection of the last. A handle serves one request at a time;
// copies of the client on other threads take other handles (libcurl does not support one connection cache
// shared by concurrent threads). Only the DNS cache and the TLS sessions are shared, which libcurl allows
// between threads with the locks below.
struct Client::Impl {
    ClientSettings settings;
    std::optional<platform::SystemProxy> proxy;  // the system's, read when the client is made
    std::mutex locks[CURL_LOCK_DATA_LAST];
    curl::Share share;
    std::mutex idle_mutex;
    std::vector<curl::Easy> idle;  // most recently used last; destroyed before the share they use

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Impl*>(user)->locks[data].unlock(); }

    // A handle for one request: the one used last (its connection is the freshest), or a new one.
    curl::Easy take() {
        {
            std::lock_guard lock(idle_mutex);
            if (!idle.empty()) {
                curl::Easy h = std::move(idle.back());
                idle.pop_back();
                return h;
            }
        }
        curl::Easy h(curl_easy_init());
        if (h) curl_easy_setopt(h.get(), CURLOPT_SHARE, share.get());
        return h;
    }

    // Back between requests with its connections; the request's options (which point at its data) are cleared.
    // Beyond the idle cap the handle and its connections are closed.
    void give_back(curl::Easy h) {
        curl_easy_reset(h.get());
        std::lock_guard lock(idle_mutex);
        if (settings.max_idle_connections && idle.size() >= static_cast<std::size_t>(*settings.max_idle_connections))
            return;
        idle.push_back(std::move(h));
    }
};

namespace {

// A handle taken for the length of one request.
class Lease {
public:
    explicit Lease(Client::Impl& impl) : impl_(impl), handle_(impl.take()) {}
    ~Lease() {
        if (handle_) impl_.give_back(std::move(handle_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    CURL* get() const { return handle_.get(); }

private:
    Client::Impl& impl_;
    curl::Easy handle_;
};

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Transfer {
    const Request* request;
    const Client::OnHead* on_head = nullptr;
    const Client::OnData* on_data = nullptr;
    bool follow = false;  // redirects are followed: neither the receiver nor the caps see them
    Response response;
    bool head_done = false;
    // The Location of the redirect that this hop answered, once its head is complete; its body is thrown away.
    std::optional<std::string> location;
    std::uint64_t redirect_body = 0;
    bool stopped_by_callback = false;
    std::optional<ErrorKind> own_error;
    std::string own_text;
    // What a callback threw: libcurl's C frames cannot pass an exception, so the transfer is ended and the
    // exception rethrown once libcurl has returned.
    std::exception_ptr thrown;
    Clock::time_point start = Clock::now();
    Clock::time_point last_data = Clock::now();
    Clock::time_point head_at = Clock::now();
    std::uint64_t received = 0;

    // Ready for the next hop of a followed redirect; the time-outs of the whole request still count from `start`.
    void next_hop() {
        response = {};
        head_done = false;
        location.reset();
        redirect_body = 0;
        last_data = Clock::now();
    }

    void fail(ErrorKind k, std::string t) {
        if (!own_error) {
            own_error = k;
            own_text = std::move(t);
        }
    }

    // Called once the header block of the final response is complete. The receiver sees every head, also that
    // of a body announced beyond the cap (its status decides what the failure means to it).
    bool finish_head() {
        head_done = true;
        last_data = head_at = Clock::now();
        if (follow && is_redirect(response.status)) {
            if (auto to = response.header("location")) {
                location = std::move(to);
                return true;
            }
        }
        if (on_head && !(*on_head)(response)) {
            stopped_by_callback = true;
            return false;
        }
        if (request->max_body_bytes) {
            auto length = response.header("content-length");
            auto announced = length ? read_decimal<std::uint64_t>(*length) : std::nullopt;
            if (announced && *announced > *request->max_body_bytes) {
                fail(ErrorKind::TooLarge, "announced body larger than " + std::to_string(*request->max_body_bytes));
                return false;
            }
        }
        return true;
    }

    // Runs the body of a libcurl callback; what it throws is kept and `abort` (the callback's "stop") returned.
    template <class R, class F>
    R guarded(R abort, F&& body) noexcept {
        try {
            return body();
        } catch (...) {
            if (!thrown) thrown = std::current_exception();
            return abort;
        }
    }
};

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    return t->guarded(size_t{0}, [&]() -> size_t {
        std::string_view line(data, size * n);
        if (text::starts_with(line, "HTTP/")) {
            // A new response (after a 100 Continue, say): start over.
            t->response.headers.clear();
            auto sp = line.find(' ');
            t->response.status =
                sp == std::string_view::npos ? 0 : read_decimal<long>(line.substr(sp + 1, 3)).value_or(0);
            return size * n;
        }
        auto trimmed = text::trim_ascii(line);
        if (trimmed.empty()) {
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
    });
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    return t->guarded(size_t{0}, [&]() -> size_t {
        size_t len = size * n;
        if (!t->head_done && !t->finish_head()) return 0;
        t->last_data = Clock::now();
        if (t->location) {
            t->redirect_body += len;
            return t->redirect_body > kMaxRedirectBody ? 0 : len;
        }
        t->received += len;
        if (t->request->max_body_bytes && t->received > *t->request->max_body_bytes) {
            t->fail(ErrorKind::TooLarge, "body larger than " + std::to_string(*t->request->max_body_bytes));
            return 0;
        }
        if (t->on_data) {
            if (!(*t->on_data)(std::string_view(data, len))) {
                t->stopped_by_callback = true;
                return 0;
            }
        } else {
            t->response.body.append(data, len);
        }
        return len;
    });
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->guarded(1, [&] {
        if (t->request->stop.stop_requested()) {
            t->fail(ErrorKind::Aborted, "stopped by the caller");
            return 1;
        }
        auto now = Clock::now();
        auto ms = [](Millis d) { return std::to_string(d.count()) + " ms"; };
        if (!t->head_done && t->request->head_timeout && now - t->start > *t->request->head_timeout) {
            t->fail(ErrorKind::Timeout, "no response head within " + ms(*t->request->head_timeout));
            return 1;
        }
        if (t->head_done && t->request->chunk_timeout && now - t->last_data > *t->request->chunk_timeout) {
            t->fail(ErrorKind::Timeout, "no body data for " + ms(*t->request->chunk_timeout));
            return 1;
        }
        if (t->head_done && t->request->body_timeout && now - t->head_at > *t->request->body_timeout) {
            t->fail(ErrorKind::Timeout, "body not complete within " + ms(*t->request->body_timeout));
            return 1;
        }
        return 0;
    });
}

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

// The request's header lines, the Authorization header left out when asked, and an empty Expect unless the
// caller set one (libcurl would otherwise wait for a 100 Continue before a larger body).
std::optional<curl::HeaderList> header_lines(const Headers& headers, bool with_authorization) {
    curl::HeaderList lines;
    bool has_expect = false;
    for (const auto& [k, v] : headers) {
        if (!with_authorization && text::iequals_ascii(k, "authorization")) continue;
        if (!lines.append(k + ": " + v)) return std::nullopt;
        if (text::iequals_ascii(k, "expect")) has_expect = true;
    }
    if (!has_expect && !lines.append("Expect:")) return std::nullopt;
    return lines;
}

Error refused_redirect(std::string text) { return Error{ErrorKind::Redirect, std::move(text)}; }

// Where the redirect of `from` leads, when the request may go there: https stays https, loopback stays loopback,
// plain http only on loopback. User name and password in a Location are dropped: credentials come only from the
// caller.
Result<Url, Error> redirect_target(const Url& from, std::string_view location, int followed) {
    if (followed >= kMaxRedirects)
        return err(refused_redirect("more than " + std::to_string(kMaxRedirects) + " redirects"));
    auto to = resolve_url(from, location);
    if (!to) return err(refused_redirect("a redirect to an address that cannot be read: " + url_for_log(location)));
    to->user.clear();
    to->password.clear();
    const std::string shown = to->text();
    if (to->scheme != "https" && to->scheme != "http")
        return err(refused_redirect("a redirect to a scheme other than http and https: " + shown));
    if (from.scheme == "https" && to->scheme == "http")
        return err(refused_redirect("a redirect from https to plain http: " + shown));
    if (is_loopback_host(from.host) && !is_loopback_host(to->host))
        return err(refused_redirect("a redirect from this machine to another host: " + shown));
    if (to->scheme == "http" && !is_loopback_host(to->host))
        return err(refused_redirect("a redirect to plain http off this machine: " + shown));
    return std::move(*to);
}

bool same_origin(const Url& a, const Url& b) { return a.scheme == b.scheme && a.host == b.host && a.port == b.port; }

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return std::nullopt;
}

Result<Client, Error> Client::create(ClientSettings settings) {
    curl::global_init();
    auto impl = std::make_shared<Impl>();
    impl->settings = std::move(settings);
    impl->proxy = proxy_of_the_system();
    impl->share.reset(curl_share_init());
    if (!impl->share) return err(Error{ErrorKind::Setup, "cannot create the shared caches"});
    CURLSH* share = impl->share.get();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, impl.get());
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    Client c;
    c.impl_ = std::move(impl);
    return c;
}

const ClientSettings& Client::settings() const { return impl_->settings; }

Result<Response, Error> Client::send(const Request& request) const { return stream(request, nullptr, nullptr); }

Result<Response, Error> Client::stream(const Request& request, const OnHead& on_head, const OnData& on_data) const {
    const auto& s = impl_->settings;
    Transfer t;
    t.request = &request;
    t.on_head = on_head ? &on_head : nullptr;
    t.on_data = on_data ? &on_data : nullptr;
    t.follow = request.redirects == Redirects::Follow && (request.method == "GET" || request.method == "HEAD");
    // The address of the hop under way, read only when redirects are followed (the first is sent as given).
    std::optional<Url> hop_url;
    std::optional<Url> first_url;
    if (t.follow) {
        first_url = parse_url(request.url);
        hop_url = first_url;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    auto headers = header_lines(request.headers, true);
    if (!headers) return err(Error{ErrorKind::Setup, "cannot store the request headers"});
    bool authorization_sent = true;

    // Taken after everything it points at, so that it is given back (its options cleared) before they go.
    Lease lease(*impl_);
    CURL* h = lease.get();
    if (!h) return err(Error{ErrorKind::Setup, "cannot create a transfer"});

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, and not by libcurl: its rules cannot keep a hop on loopback, and
    // the receiver must see the final answer only.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Through a proxy the CONNECT answer would otherwise reach the header callback as if it were the response.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout.count()));
    auto total = request.total_timeout ? request.total_timeout : s.total_timeout;
    if (total) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total->count()));
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, static_cast<long>(s.tcp_keepalive.count()));
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, static_cast<long>(s.tcp_keepalive.count()));
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(s.idle_timeout.count()));
    if (!s.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, s.user_agent.c_str());
    if (request.path_as_is) curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    if (request.receive_buffer) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(request.receive_buffer));
    // Bodies are taken as they are sent: no transparent decompression that would change sizes and digests.
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (const std::string ca = trusted_ca_file(); !ca.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
    if (impl_->proxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, impl_->proxy->proxy.c_str());
        curl_easy_setopt(h, CURLOPT_NOPROXY, impl_->proxy->no_proxy.c_str());
    }

    if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers->get());

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    if (request.head_timeout || request.chunk_timeout || request.body_timeout || request.stop.stop_possible()) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    CURLcode rc = curl_easy_perform(h);
    for (int followed = 0;; ++followed) {
        if (t.thrown) std::rethrow_exception(t.thrown);
        if (rc == CURLE_OK && !t.head_done) t.finish_head();  // a HEAD answer or an empty body
        if (!t.location || t.own_error) break;
        // A redirect to follow, whatever became of its body.
        if (!hop_url) return err(refused_redirect("a redirect from an address that cannot be read"));
        auto next = redirect_target(*hop_url, *t.location, followed);
        if (!next) return err(std::move(next).error());
        if (request.stop.stop_requested()) return err(Error{ErrorKind::Aborted, "stopped by the caller"});
        if (authorization_sent && !same_origin(*first_url, *next)) {
            auto without = header_lines(request.headers, false);
            if (!without) return err(Error{ErrorKind::Setup, "cannot store the request headers"});
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, without->get());
            headers = std::move(without);
            authorization_sent = false;
        }
        if (total) {
            auto left = *total - std::chrono::duration_cast<Millis>(Clock::now() - t.start);
            if (left.count() <= 0)
                return err(Error{ErrorKind::Timeout, "no answer within " + std::to_string(total->count()) + " ms"});
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        }
        hop_url = std::move(next).value();
        const std::string address = hop_url->text();
        curl_easy_setopt(h, CURLOPT_URL, address.c_str());
        errbuf[0] = 0;
        t.next_hop();
        rc = curl_easy_perform(h);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);

    long answered = t.head_done ? (t.response.status ? t.response.status : status) : 0;
    if (t.own_error) return err(Error{*t.own_error, t.own_text, answered});
    if (t.stopped_by_callback) return err(Error{ErrorKind::Aborted, "stopped by the receiver", answered});
    if (rc != CURLE_OK) {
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
        case ErrorKind::Redirect: return "redirect";
    }
    return "?";
}

}  // namespace qm::http
