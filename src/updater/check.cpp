#include "updater/check.hpp"

#include <fmt/format.h>

#include <chrono>

#include "common/etag.hpp"
#include "common/md5.hpp"
#include "common/text.hpp"
#include "net/url.hpp"
#include "updater/files.hpp"
#include "updater/headers.hpp"
#include "updater/log.hpp"

namespace qm::updater {

bool is_trusted_update_url(std::string_view url) {
    auto parsed = http::parse_url(url);
    if (!parsed || parsed->host.empty()) return false;
    if (parsed->scheme == "https") return true;
    return parsed->scheme == "http" && http::is_loopback_host(parsed->host);
}

std::string with_query(std::string_view url, std::string_view name, std::uint64_t value) {
    const char* joint = url.find('?') != std::string_view::npos ? "&" : "?";
    return fmt::format("{}{}{}={}", url, joint, name, value);
}

std::uint64_t unix_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

http::Headers no_cache_headers() {
    return {{"Cache-Control", "no-cache, no-store, must-revalidate"}, {"Pragma", "no-cache"}};
}

namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

// The head of a GET for one byte; its body is never read.
Result<http::Response, http::Error> ranged_head(const http::Client& client, http::Request request) {
    request.method = "GET";
    request.headers.emplace_back("Range", "bytes=0-0");
    std::optional<http::Response> head;
    auto answer = client.stream(
        request,
        [&](const http::Response& r) {
            head = r;
            return false;
        },
        [](std::string_view) { return false; });
    if (head) return std::move(*head);
    if (!answer) return err(std::move(answer).error());
    return std::move(answer).value();  // an answer without a head cannot come, but is taken as it is
}

// The first header of that name, when it is one the self-update may read.
std::optional<std::string> readable_header(const http::Response& r, std::string_view name) {
    auto v = r.header(name);
    if (!v || !is_readable_header(*v)) return std::nullopt;
    return v;
}

}  // namespace

Result<std::optional<UpdateInfo>, UpdateError> check_for_update(const http::Client& client, std::string_view url,
                                                                const CheckOptions& options) {
    return check_for_update(client, url, running_executable(), options);
}

Result<std::optional<UpdateInfo>, UpdateError> check_for_update(const http::Client& client, std::string_view url,
                                                                const std::optional<std::filesystem::path>& executable,
                                                                const CheckOptions& options) {
    if (!is_trusted_update_url(url)) {
        // Over plain http anyone on the way could replace the file and its tag together.
        updater_log().warn("Update address is neither https nor http to this machine; no update offered",
                           {{"url", http::url_for_log(url)}});
        return std::optional<UpdateInfo>();
    }
    if (!executable) return err(UpdateError::exe_path_unknown());
    auto local = calculate_file_md5(*executable);
    if (!local) return err(UpdateError::from(local.error()));

    http::Request request;
    request.method = "HEAD";
    request.url = with_query(url, "_t", unix_seconds());
    request.headers = no_cache_headers();
    request.total_timeout = options.request_timeout;
    // A release host often answers through a redirect; the tag and size read are those of the final answer.
    request.redirects = http::Redirects::Follow;

    auto head = client.send(request);
    if (!head || !is_success(head->status)) {
        head = ranged_head(client, request);
        if (!head) return err(UpdateError::from(head.error()));
    }
    const http::Response& answer = *head;
    if (!is_success(answer.status)) {
        if (answer.status == 401 || answer.status == 403)
            return err(UpdateError::network("Сервер временно отклонил запрос на проверку обновлений"));
        return err(UpdateError::network(status_returned(answer.status)));
    }

    auto tag = readable_header(answer, "etag");
    if (!tag) return err(UpdateError::missing_checksum());
    std::string remote = normalize_etag(*tag);
    if (remote.empty()) return err(UpdateError::missing_checksum());
    const std::uint64_t size = read_content_length(answer.header("content-length"));

    const std::string local_md5 = text::to_lower_ascii(*local);
    updater_log().info(fmt::format("Проверка обновления: local_md5={}, remote_md5={}, size={}", local_md5, remote, size));
    if (!is_plain_md5(remote)) {
        // Such a tag never equals a digest: every download would fail its comparison, at every start.
        updater_log().warn("The download server's entity tag is no MD5; no update offered", {{"etag", remote}});
        return std::optional<UpdateInfo>();
    }
    if (local_md5 == remote) return std::optional<UpdateInfo>();
    return std::optional<UpdateInfo>(UpdateInfo{std::string(url), remote, size});
}

}  // namespace qm::updater
