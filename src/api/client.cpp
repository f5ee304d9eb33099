/*
 * Turns the launcher's back-end calls into HTTP requests and their answers into typed results.
 * JSON calls go through get or post to detail::exchange, which sends, and then to settle, which
 * judges status and envelope; logout and the pictures stream their answers, so that a refused
 * status ends them before the body is read. Slugs are encoded by segment_path before they join a
 * path. Technical failures collapse into one connection error, with the cause at most in a log
 * line. A handle is built by create and given a token by with_auth; the calls are const and leave
 * it unchanged.
 */
#include "api/client.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "api/account_json.hpp"
#include "api/catalog_json.hpp"
#include "api/monitoring_json.hpp"
#include "api/news_json.hpp"
#include "api/storage_json.hpp"
#include "assets/builtin_pictures.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "common/version.hpp"
#include "net/status.hpp"

namespace qm::api {

namespace {

// A function-local static is built on the first call, and only once even when several threads log
// at the same moment.
const log::Logger& logger() {
    static const log::Logger l{"quillmarsh_launcher::api"};
    return l;
}

// A header value that cannot split the request: no control characters (CR and LF above all), no DEL.
bool is_safe_header_value(std::string_view v) {
    // The cast to unsigned matters: where char is signed, bytes from 0x80 up would be negative and
    // count as below 0x20, while here they pass. An empty value passes too.
    return std::none_of(v.begin(), v.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

// The JSON reader's error for a log line. A syntax error quotes the text it stopped in ("last read: '…'"), which
// can be part of a token or a storage key: that quote is cut off.
std::string loggable(const json::Error& e) {
    std::string t = e.text();
    if (auto p = t.find("; last read:"); p != std::string::npos) t.erase(p);
    return t;
}

std::string_view method_word(detail::Method m) { return m == detail::Method::Get ? "GET" : "POST"; }

}  // namespace

std::string user_agent() { return "QuillMarshLauncher/" + std::string(launcher_version()); }

http::ClientSettings api_client_settings() {
    http::ClientSettings s;
    s.connect_timeout = http::Millis(8'000);
    s.total_timeout = http::Millis(20'000);
    s.tcp_keepalive = std::chrono::seconds(15);
    s.idle_timeout = std::chrono::seconds(30);
    s.user_agent = user_agent();
    return s;
}

http::ClientSettings download_client_settings() {
    http::ClientSettings s;
    s.connect_timeout = http::Millis(10'000);
    // With no value here the transfer has no overall deadline unless the single request brings its
    // own total_timeout.
    s.total_timeout = std::nullopt;
    s.tcp_keepalive = std::chrono::seconds(15);
    s.idle_timeout = std::chrono::seconds(30);
    s.max_idle_connections = 12;
    s.user_agent = user_agent();
    return s;
}

Result<ApiClient, ApiError> ApiClient::create(std::string_view base_url, const ClientOptions& options) {
    // The conditional yields a temporary ClientFactory; binding it to a const reference keeps it
    // alive until the function returns, so both calls below can use it.
    const ClientFactory& factory = options.factory ? options.factory : ClientFactory(&http::Client::create);
    auto api = factory(options.api);
    if (!api) {
        logger().warn(fmt::format("Failed to build HTTP client: {}", api.error().text));
        return err(ApiError::connection());
    }
    // A failure here is neither logged nor returned: the fallback below hands out the API client
    // instead, which then brings its own settings, the total timeout among them.
    auto download = factory(options.download);
    ApiClient c;
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    c.base_url = std::string(base_url);
    c.client = *api;
    c.download_client = download ? *download : *api;
    return c;
}

// For a handle that is about to be dropped: its members are moved into the result, so the source
// must not be used afterwards.
ApiClient ApiClient::with_auth(std::string token) && {
    access_token = std::move(token);
    return std::move(*this);
}

// Works on a copy, so the handle it is called on keeps its own token, or its lack of one.
ApiClient ApiClient::with_auth(std::string token) const& {
    ApiClient copy = *this;
    copy.access_token = std::move(token);
    return copy;
}

// The prefix is normalised by the URL parser, while the segment is encoded apart and appended
// afterwards, so nothing in it can be read as path syntax. With the prefix "/news/" the segment "a
// b" gives "/news/a%20b", and ".." gives "/news".
std::optional<std::string> ApiClient::segment_path(std::string_view prefix, std::string_view segment) const {
    auto url = http::parse_url(base_url + std::string(prefix));
    // A "?" or "#" in the base URL would swallow the prefix, and the segment would then land in
    // the query or fragment instead of the path.
    if (!url || url->query || url->fragment) return std::nullopt;
    std::string written = url->text();
    // The caller of the returned path puts base_url in front of it again, so the two must fit
    // together. A base with an upper-case host or a written-out ":443" for https comes back
    // changed from the parser and is refused here.
    if (!text::starts_with(written, base_url)) return std::nullopt;
    std::string path = written.substr(base_url.size());
    // The prefix has to end in "/", because the pop below removes that one character and the
    // segment brings its own slash back.
    if (!text::ends_with(path, "/")) return std::nullopt;
    path.pop_back();  // the empty last segment
    std::string encoded = http::encode_path_segment(segment);
    if (encoded != "." && encoded != "..") path += "/" + encoded;
    return path;
}

namespace detail {

// Judges neither status nor content: a 404 or 500 with a body is a successful exchange here, and
// settle decides what it means. A null body means that no content and no Content-Type are sent; an
// empty string would still be sent as JSON.
Result<Answer, ApiError> exchange(const ApiClient& c, Method method, std::string_view path, const std::string* body) {
    http::Request req;
    req.method = std::string(method_word(method));
    req.url = c.base_url + std::string(path);
    req.max_body_bytes = kMaxAnswerBytes;
    if (body) {
        req.body = *body;
        req.headers.emplace_back("Content-Type", "application/json");
    }
    std::string word(method_word(method));
    if (c.access_token) {
        // The token goes into a header line: one with a line break would let the back end's answer smuggle
        // headers into our requests, so it is refused as a request that cannot be built (never logged).
        if (!is_safe_header_value(*c.access_token)) {
            logger().warn(fmt::format("{} transport error: {}", word, "the access token cannot be sent in a header"));
            return err(ApiError::connection());
        }
        req.headers.emplace_back("Authorization", "Bearer " + *c.access_token);
    }
    auto res = c.client.send(req);
    if (!res) {
        const auto& e = res.error();
        // Status 0 says that no complete response head arrived; any other value means that the
        // answer had begun and broke off later, which gets its own wording.
        if (e.status == 0) logger().warn(fmt::format("{} transport error: {}", word, e.text));
        else logger().warn(fmt::format("{} bytes read error: {}", word, e.text));
        return err(ApiError::connection());
    }
    return Answer{res->status, std::move(res->body)};
}

// Called by settle once the envelope cannot be read. For a 5xx answer the reader's error is left
// out and only status and path are logged, so a 502 with an HTML page gives one plain line instead
// of a JSON syntax complaint. Other statuses log the error through loggable, which cuts quoted
// body text.
void log_undecodable(Method method, long status, std::string_view path, const json::Error& error) {
    bool server_error = status >= 500 && status <= 599;
    if (method == Method::Get) {
        if (server_error)
            logger().warn("API server error with non-JSON response",
                          {{"status", http::status_text(status)}, {"path", std::string(path)}});
        else
            logger().warn(fmt::format("API response could not be decoded: {}", loggable(error)),
                          {{"status", http::status_text(status)}, {"path", std::string(path)}});
    } else {
        if (server_error)
            logger().warn("POST server error with non-JSON response",
                          {{"status", http::status_text(status)}, {"path", std::string(path)}});
        else
            logger().warn(fmt::format("POST json error: {}", loggable(error)));
    }
}

}  // namespace detail

// ---- the calls ----

Result<AuthResponse, ApiError> ApiClient::login(std::string_view username, std::string_view password,
                                                std::string_view client_token) const {
    return post<AuthResponse>("/launcher/auth/login",
                              LoginRequest{std::string(username), std::string(password), std::string(client_token)});
}

Result<AuthResponse, ApiError> ApiClient::refresh(std::string_view refresh_token, std::string_view client_token) const {
    return post<AuthResponse>("/launcher/auth/refresh",
                              RefreshRequest{std::string(refresh_token), std::string(client_token)});
}

// Builds its request by hand instead of using post, for two reasons: exchange would add the bearer
// token of the handle, and settle would treat an envelope without data as a failure.
Result<Unit, ApiError> ApiClient::logout(std::string_view refresh_token) const {
    http::Request req;
    req.method = "POST";
    req.url = base_url + "/launcher/auth/logout";
    req.max_body_bytes = kMaxAnswerBytes;
    req.body = to_json(LogoutRequest{std::string(refresh_token)});
    req.headers.emplace_back("Content-Type", "application/json");
    std::string body;
    // A server error is a failure whatever its body says: stop before reading it.
    auto res = client.stream(
        req, [](const http::Response& head) { return head.status < 500 || head.status > 599; },
        [&body](std::string_view chunk) {
            // With a data callback the client hands over the chunks instead of filling the
            // response's own body, so they are gathered here. Returning true asks for the next
            // one.
            body.append(chunk);
            return true;
        });
    if (!res) {
        // A 5xx refused by the head callback also arrives here as an error, but with its status
        // set, so it fails without a log line. Only a request that got no answer is reported.
        if (res.error().status == 0) logger().warn(fmt::format("Logout transport error: {}", res.error().text));
        return err(ApiError::connection());
    }
    // Reading data as a plain json::Value accepts a payload of whatever shape, as it is not looked
    // at.
    auto envelope = json::read<ApiEnvelope<json::Value>>(body);
    if (!envelope) return err(ApiError::connection());
    // Both levels must agree: HTTP 200 with an envelope code of 401 is a rejection, and its
    // message goes through from_rejected before the player can see it.
    if (res->status >= 200 && res->status < 300 && envelope->code == 200) return ok();
    return err(ApiError::from_rejected(envelope->message));
}

Result<std::vector<CatalogServerItem>, ApiError> ApiClient::get_servers() const {
    return get<std::vector<CatalogServerItem>>("/catalog/servers");
}

Result<CatalogServerDetail, ApiError> ApiClient::get_server_detail(std::string_view slug) const {
    // An empty optional means that no path fitting the base URL could be formed; the call then
    // fails without sending anything.
    auto path = segment_path("/catalog/servers/", slug);
    if (!path) return err(ApiError::connection());
    return get<CatalogServerDetail>(*path);
}

Result<MonitoringSummary, ApiError> ApiClient::get_monitoring() const {
    return get<MonitoringSummary>("/catalog/monitoring");
}

Result<NewsListResponse, ApiError> ApiClient::get_news(std::uint32_t limit, std::uint64_t offset) const {
    // A limit of 0 becomes 1 and 200 becomes 50, so the request stays inside the page sizes even
    // when the caller does not check.
    limit = std::clamp<std::uint32_t>(limit, 1, 50);
    return get<NewsListResponse>(fmt::format("/news?limit={}&offset={}", limit, offset));
}

Result<NewsArticleItem, ApiError> ApiClient::get_news_article(std::string_view slug) const {
    auto path = segment_path("/news/", slug);
    if (!path) return err(ApiError::connection());
    return get<NewsArticleItem>(*path);
}

Result<StorageConfig, ApiError> ApiClient::get_storage_config() const {
    return get<StorageConfig>("/catalog/storage-config");
}

Result<LauncherDownloads, ApiError> ApiClient::get_launcher_downloads() const {
    return get<LauncherDownloads>("/catalog/launcher-downloads");
}

// ---- the player's head picture ----

namespace {

// The remembered tag as If-None-Match wants it: quoted, a weak tag as W/"…". It is stored without its surrounding
// quotes (a weak tag only without its closing one), so both forms are accepted here.
std::string to_entity_tag(std::string_view stored) {
    // The weak mark is taken off before the quotes are stripped and put back at the end. Stored as
    // abc, the tag goes out as "abc"; stored as W/"abc, it goes out as W/"abc" with its closing
    // quote restored.
    bool weak = text::starts_with(stored, "W/");
    if (weak) stored.remove_prefix(2);
    while (!stored.empty() && stored.front() == '"') stored.remove_prefix(1);
    while (!stored.empty() && stored.back() == '"') stored.remove_suffix(1);
    return std::string(weak ? "W/" : "") + "\"" + std::string(stored) + "\"";
}

// The answer's tag as remembered: only visible ASCII and tabs, surrounding double quotes removed.
std::optional<std::string> stored_entity_tag(const http::Response& res) {
    // Header names are kept in lower case by the HTTP client, hence the lower-case name.
    auto tag = res.header("etag");
    if (!tag) return std::nullopt;
    for (char c : *tag) {
        auto u = static_cast<unsigned char>(c);
        if (!(c == '\t' || (u >= 0x20 && u <= 0x7E))) return std::nullopt;
    }
    // Quotes are stripped at the ends only. "abc" is stored as abc, while W/"abc" begins with W
    // and so loses just its closing quote; to_entity_tag undoes both forms.
    std::string_view t = *tag;
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    return std::string(t);
}

// One picture GET: at most kMaxPictureBytes, no token, the body read only for a 2xx answer (and a 304 passes).
// Pictures are often served through a redirect (a CDN, a release host): those are followed, under the client's
// rules for them.
struct PictureAnswer {
    long status = 0;
    std::string body;
    std::optional<std::string> etag;
};
// Tells the callers what to log: nothing, a request without an answer, or an answer whose body
// broke off. get_picture itself writes no line, because its two callers use different log levels.
enum class PictureFailure { Silent, NoAnswer, BodyUnreadable };
struct PictureError {
    PictureFailure failure;
    std::string text;
};

Result<PictureAnswer, PictureError> get_picture(const http::Client& client, const std::string& url,
                                                const http::Headers& headers) {
    http::Request req;
    req.url = url;
    req.headers = headers;
    req.max_body_bytes = kMaxPictureBytes;
    req.redirects = http::Redirects::Follow;
    PictureAnswer answer;
    // A null-free pair of callbacks splits the work: the first decides on the status before a body
    // byte is stored, the second collects the body. The size cap is enforced by the client through
    // max_body_bytes.
    auto res = client.stream(
        req,
        [](const http::Response& head) { return (head.status >= 200 && head.status < 300) || head.status == 304; },
        [&answer](std::string_view chunk) {
            answer.body.append(chunk);
            return true;
        });
    if (!res) {
        const auto& e = res.error();
        // An oversized answer and a refused status end the request on purpose: nothing to report.
        if (e.kind == http::ErrorKind::TooLarge || (e.kind == http::ErrorKind::Aborted && e.status != 0))
            return err(PictureError{PictureFailure::Silent, {}});
        // The same reading of status 0 as in exchange: no head arrived, so the request failed as a
        // whole rather than its body.
        return err(PictureError{e.status == 0 ? PictureFailure::NoAnswer : PictureFailure::BodyUnreadable, e.text});
    }
    answer.status = res->status;
    answer.etag = stored_entity_tag(*res);
    return answer;
}

}  // namespace

bool is_allowed_picture_url(const http::Url& url) {
    if (url.scheme == "https") return !url.host.empty();
    if (url.scheme == "http") return url.host == "localhost" || url.host == "127.0.0.1" || url.host == "[::1]";
    return false;
}

Result<ConditionalImage, ApiError> ApiClient::fetch_image_if_modified(std::string_view url,
                                                                      std::optional<std::string_view> etag) const {
    // A relative address is joined to the API base, with a slash added if it has none:
    // "heads/a.png" becomes base_url + "/heads/a.png". Content pictures differ, as
    // content_image_url resolves them onto the web site.
    std::string address = text::starts_with(url, "http://") || text::starts_with(url, "https://")
                              ? std::string(url)
                              : base_url + (text::starts_with(url, "/") ? "" : "/") + std::string(url);
    auto parsed = http::parse_url(address);
    if (!parsed) {
        // Without a parsed Url there is no text_without_credentials, so url_for_log removes a user
        // and password from the raw text.
        logger().warn(
            fmt::format("Failed to fetch image from {}: {}", http::url_for_log(address), "the address cannot be parsed"));
        return err(ApiError::connection());
    }
    if (!is_allowed_picture_url(*parsed)) return err(ApiError::connection());
    // Log lines use this form, while the request below uses text(), which keeps the credentials.
    std::string shown = parsed->text_without_credentials();
    http::Headers headers;
    if (etag) {
        // The remembered tag goes into a header line, so it is checked like the token in exchange.
        // The check must come before to_entity_tag wraps it in quotes.
        if (!is_safe_header_value(*etag)) {
            logger().warn(fmt::format("Failed to fetch image from {}: {}", shown, "the entity tag cannot be sent"));
            return err(ApiError::connection());
        }
        headers.emplace_back("If-None-Match", to_entity_tag(*etag));
    }
    auto answer = get_picture(client, parsed->text(), headers);
    if (!answer) {
        const auto& e = answer.error();
        if (e.failure == PictureFailure::NoAnswer)
            logger().warn(fmt::format("Failed to fetch image from {}: {}", shown, e.text));
        else if (e.failure == PictureFailure::BodyUnreadable)
            logger().warn(fmt::format("Failed to read image bytes from {}: {}", shown, e.text));
        return err(ApiError::connection());
    }
    // Both fields stay empty for a 304, so the caller has to keep the picture and tag it already
    // holds. A 2xx with an empty body differs: there bytes is present and holds an empty string.
    if (answer->status == 304) return ConditionalImage{};
    return ConditionalImage{std::move(answer->body), std::move(answer->etag)};
}

// ---- content pictures ----

namespace {

// True when the text before the first colon has the form of a URL scheme, a letter followed by
// letters, digits, "+", "-" or ".". "data:x" qualifies; "/a:b" and "news/a:b.png" do not, since
// the slash comes before the colon.
bool starts_with_scheme(std::string_view s) {
    auto colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = s[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool ok = alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Result<std::string, ApiError> content_image_url(std::string_view api_base, std::string_view address) {
    // Cleaning comes first, so that leading blanks or a line break inside the scheme cannot make
    // an absolute address look relative.
    std::string cleaned = http::clean_url_input(address);
    if (starts_with_scheme(cleaned)) {
        if (auto absolute = http::parse_url(cleaned)) return absolute->text();
        auto colon = cleaned.find(':');
        std::string scheme = text::to_lower_ascii(cleaned.substr(0, colon));
        // An http(s) address that does not parse is broken; one of another kind ("data:", "mailto:") is kept as
        // written, and the fetch refuses its scheme.
        if (scheme == "http" || scheme == "https") return err(ApiError::connection());
        // Only the scheme is lower-cased: "DATA:Ab" becomes "data:Ab".
        return scheme + cleaned.substr(colon);
    }
    auto base = http::parse_url(api_base);
    if (!base) return err(ApiError::connection());
    // The API base serves only to choose the site; its own path and port play no part in the
    // resolved address.
    bool loopback = base->host == "localhost" || base->host == "127.0.0.1" || base->host == "[::1]";
    auto origin = http::parse_url(loopback ? kLocalSiteOrigin : kPublicSiteOrigin);
    if (!origin) return err(ApiError::connection());
    auto resolved = http::resolve_url(*origin, cleaned);
    if (!resolved) return err(ApiError::connection());
    return resolved->text();
}

Result<std::string, ApiError> ApiClient::fetch_bytes(std::string_view address) const {
    // A built-in picture is shown from the launcher's own copy: no request at all.
    if (assets::builtin_picture_for(address)) return err(ApiError::connection());
    auto resolved = content_image_url(base_url, address);
    if (!resolved) return err(std::move(resolved).error());
    auto parsed = http::parse_url(*resolved);
    if (!parsed || !is_allowed_picture_url(*parsed)) return err(ApiError::connection());
    std::string shown = parsed->text_without_credentials();
    auto answer = get_picture(client, parsed->text(), {});
    if (!answer) {
        const auto& e = answer.error();
        // The same split of failures as for the head picture, but logged at debug level.
        if (e.failure == PictureFailure::NoAnswer)
            logger().debug(fmt::format("Failed to fetch bytes from {}: {}", shown, e.text));
        else if (e.failure == PictureFailure::BodyUnreadable)
            logger().debug(fmt::format("Failed to read bytes from {}: {}", shown, e.text));
        return err(ApiError::connection());
    }
    // get_picture lets a 304 through for the head picture; here it is a failure like any other non-2xx.
    if (answer->status < 200 || answer->status > 299) return err(ApiError::connection());
    return std::move(answer->body);
}

}  // namespace qm::api
