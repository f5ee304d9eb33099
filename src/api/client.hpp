// The back-end client: the handle with its two HTTP clients, the generic JSON exchange inside the response
// envelope, and every call of the back end. A call succeeds only with a 2xx status, an envelope whose "code" is
// 200 and a payload; every technical failure becomes ApiError::Connection, visible only in a warning line.
// The calls block the calling thread (the application runs them on its pool for blocking work).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/account.hpp"
#include "api/catalog.hpp"
#include "api/error.hpp"
#include "api/monitoring.hpp"
#include "api/news.hpp"
#include "api/site.hpp"
#include "api/storage.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "net/http.hpp"
#include "net/url.hpp"

namespace qm::api {

// "QuillMarshLauncher/" and the launcher's version.
std::string user_agent();

// The most a content picture or the player's head picture may weigh, announced or received.
inline constexpr std::uint64_t kMaxPictureBytes = 8 * 1024 * 1024;
// The most any other answer of the back end may weigh, announced or received: envelopes are a few kilobytes, so
// a larger answer is broken or hostile and ends at this cap instead of filling the memory.
inline constexpr std::uint64_t kMaxAnswerBytes = 16 * 1024 * 1024;

// API calls and pictures: 8 s to connect, 20 s for a whole request, keep-alive 15 s, idle connections closed
// after 30 s.
http::ClientSettings api_client_settings();
// Object-store transfers: 10 s to connect, no total limit (the object-store client sets its own), at most 12 idle
// connections.
http::ClientSettings download_client_settings();

// The envelope of every answer of the back end.
template <class T>
struct ApiEnvelope {
    std::int32_t code = 0;
    std::string message;
    std::optional<T> data;  // a missing key and null both mean no payload
    bool operator==(const ApiEnvelope&) const = default;
};

using ClientFactory = std::function<Result<http::Client, http::Error>(const http::ClientSettings&)>;

// How ApiClient::create builds its HTTP clients; the defaults are the product's settings.
struct ClientOptions {
    http::ClientSettings api = api_client_settings();
    http::ClientSettings download = download_client_settings();
    ClientFactory factory;  // empty: http::Client::create
};

// The outcome of the conditional fetch of the player's head picture.
struct ConditionalImage {
    std::optional<std::string> bytes;  // none: not modified (HTTP 304)
    std::optional<std::string> etag;   // the answer's entity tag with its surrounding quotes removed
    bool operator==(const ConditionalImage&) const = default;
};

struct ApiClient {
    std::string base_url;  // without trailing "/"; a call's URL is this followed by its path
    http::Client client;           // API calls and pictures
    http::Client download_client;  // lent to the object-store listing and downloads
    std::optional<std::string> access_token;

    // Builds both clients and keeps the base URL without its trailing slashes. Fails only when the API client
    // cannot be built; a download client that cannot be built is replaced by the API client.
    static Result<ApiClient, ApiError> create(std::string_view base_url, const ClientOptions& options = {});

    // The handle with this bearer token (the previous one dropped).
    ApiClient with_auth(std::string token) &&;
    ApiClient with_auth(std::string token) const&;

    // The generic exchanges: GET or POST of base_url + path, the bearer token added when the handle has one,
    // the answer read as an envelope of T.
    template <class T>
    Result<T, ApiError> get(std::string_view path) const;
    template <class T, class B>
    Result<T, ApiError> post(std::string_view path, const B& body) const;

    // ---- the calls ----
    Result<AuthResponse, ApiError> login(std::string_view username, std::string_view password,
                                         std::string_view client_token) const;
    Result<AuthResponse, ApiError> refresh(std::string_view refresh_token, std::string_view client_token) const;
    // Never sends the bearer token; success needs no payload.
    Result<Unit, ApiError> logout(std::string_view refresh_token) const;
    Result<std::vector<CatalogServerItem>, ApiError> get_servers() const;
    // The slug is sent as one percent-encoded path segment.
    Result<CatalogServerDetail, ApiError> get_server_detail(std::string_view slug) const;
    Result<MonitoringSummary, ApiError> get_monitoring() const;
    // The page size is clamped to 1..50; the offset is sent as given.
    Result<NewsListResponse, ApiError> get_news(std::uint32_t limit, std::uint64_t offset) const;
    // The slug is sent as one percent-encoded path segment.
    Result<NewsArticleItem, ApiError> get_news_article(std::string_view slug) const;
    // The object-store keys: the launch pipeline calls this on a handle that carries the player's token.
    Result<StorageConfig, ApiError> get_storage_config() const;
    Result<LauncherDownloads, ApiError> get_launcher_downloads() const;
    // The player's head picture, fetched again only when it changed: the remembered entity tag goes out in
    // If-None-Match. https only, or plain http to a loopback host; at most kMaxPictureBytes; never the token;
    // redirects followed (http::Redirects::Follow), the tag being the final answer's.
    Result<ConditionalImage, ApiError> fetch_image_if_modified(std::string_view url,
                                                               std::optional<std::string_view> etag) const;
    // A content picture (server or news picture): built-in pictures are declined without a request, relative
    // addresses resolved onto the web site, https only (or http to a loopback host), at most kMaxPictureBytes,
    // never the token, redirects followed (http::Redirects::Follow). Every failure is ApiError::Connection.
    Result<std::string, ApiError> fetch_bytes(std::string_view address) const;

    // The path of `prefix` (ending in "/") with `segment` appended as one percent-encoded path segment ("." and
    // ".." add none); nothing when the URL parser would not write the base URL back byte for byte, since the
    // path would then not be appended to the base the caller named.
    std::optional<std::string> segment_path(std::string_view prefix, std::string_view segment) const;
};

// The absolute address of a content picture: an absolute address normalised, a relative one resolved onto the
// local site when the API base's host is a loopback host ("localhost", "127.0.0.1", "[::1]"), else onto the
// public site.
Result<std::string, ApiError> content_image_url(std::string_view api_base, std::string_view address);

// https with any host, or http to "localhost", "127.0.0.1" or "[::1]" only.
bool is_allowed_picture_url(const http::Url& url);

// ---- the generic exchange, shared by the templates above ----
namespace detail {

enum class Method { Get, Post };

struct Answer {
    long status = 0;
    std::string body;
};

// Sends the request and reads the whole body; a failure writes its warning and gives ApiError::Connection.
Result<Answer, ApiError> exchange(const ApiClient& c, Method method, std::string_view path, const std::string* body);
// Writes the warning of an answer that is not a readable envelope.
void log_undecodable(Method method, long status, std::string_view path, const json::Error& error);

template <class T>
Result<T, ApiError> settle(Method method, std::string_view path, const Answer& answer) {
    auto envelope = json::read<ApiEnvelope<T>>(answer.body);
    if (!envelope) {
        log_undecodable(method, answer.status, path, envelope.error());
        return err(ApiError::connection());
    }
    if (answer.status >= 200 && answer.status < 300 && envelope->code == 200) {
        if (envelope->data) return std::move(*envelope->data);
        return err(ApiError::connection());
    }
    return err(ApiError::from_rejected(envelope->message));
}

}  // namespace detail

template <class T>
Result<T, ApiError> ApiClient::get(std::string_view path) const {
    auto answer = detail::exchange(*this, detail::Method::Get, path, nullptr);
    if (!answer) return err(std::move(answer).error());
    return detail::settle<T>(detail::Method::Get, path, *answer);
}

template <class T, class B>
Result<T, ApiError> ApiClient::post(std::string_view path, const B& body) const {
    std::string text = to_json(body);
    auto answer = detail::exchange(*this, detail::Method::Post, path, &text);
    if (!answer) return err(std::move(answer).error());
    return detail::settle<T>(detail::Method::Post, path, *answer);
}

}  // namespace qm::api

namespace qm::json {
template <class T>
struct Decode<api::ApiEnvelope<T>> {
    static Result<api::ApiEnvelope<T>, Error> read(const Value& v) {
        Record r(v, "struct ApiEnvelope");
        api::ApiEnvelope<T> e;
        e.code = r.required<std::int32_t>("code");
        e.message = r.required<std::string>("message");
        e.data = r.optional<T>("data");
        return r.finish(std::move(e));
    }
};
}  // namespace qm::json
