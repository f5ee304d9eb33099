#include "sync/manifest_fetch.hpp"

#include <fmt/format.h>

#include <optional>

#include "common/log.hpp"
#include "common/text.hpp"
#include "net/status.hpp"
#include "net/url.hpp"
#include "sync/s3_list.hpp"

namespace qm::sync {
namespace {

const log::Logger log{"quillmarsh_launcher::sync"};

// Far beyond any manifest; a larger body is an error of the store, not a build.
constexpr std::uint64_t kMaxManifestBytes = 16u << 20;
// Enough of an error page for the log and the player's message.
constexpr std::size_t kMaxErrorBodyBytes = 64u << 10;

// The last-error text ({} = the client's error) and the warning ({} = attempt, slug, the client's error) of
// each failure before a usable body; the time-outs do not name the error.
struct FailureTexts {
    std::string_view last_error;
    std::string_view warning;
};
const FailureTexts& failure_texts(ManifestReply::Outcome outcome) {
    static const FailureTexts head_timeout{"Превышено время ожидания ответа сервера (10 сек)",
                                           "Попытка {}/3: таймаут запроса манифеста '{}'"};
    static const FailureTexts transport{"Ошибка сети: {}", "Попытка {}/3: сбой сети при запросе манифеста '{}': {}"};
    static const FailureTexts body_timeout{"Превышен таймаут чтения данных манифеста (10 сек)",
                                           "Попытка {}/3: таймаут чтения тела манифеста '{}'"};
    static const FailureTexts body_error{"Ошибка чтения данных: {}",
                                         "Попытка {}/3: сбой чтения тела манифеста '{}': {}"};
    switch (outcome) {
        case ManifestReply::Outcome::HeadTimeout: return head_timeout;
        case ManifestReply::Outcome::BodyTimeout: return body_timeout;
        case ManifestReply::Outcome::BodyError: return body_error;
        default: return transport;
    }
}

// Text from the store (an error page, the reader's message about a body) as one line of valid UTF-8: it goes
// into a log record and a message for the player, where a line break would forge a record of its own.
std::string one_line(std::string_view raw) {
    std::string out = text::sanitize_utf8(raw);
    for (auto& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return std::string(text::trim(out));
}

bool is_success(long status) { return status >= 200 && status < 300; }

std::string_view trim_trailing_slashes(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// One signed GET: the body of a 2xx reply whole (bounded in time and size), that of any other reply as far
// as it can be read.
ManifestReply get_once(const http::Client& client, const StoreUrl& url, const S3Auth& auth, const S3Limits& limits) {
    ManifestReply reply;
    auto request = sign_s3_get_request(url, auth.access_key, auth.secret_key, auth.region);
    if (!request) {
        reply.outcome = ManifestReply::Outcome::Transport;
        reply.text = request.error().text;
        return reply;
    }
    request->head_timeout = limits.head_timeout;
    request->body_timeout = limits.body_timeout;
    request->max_body_bytes = kMaxManifestBytes;

    bool head_seen = false;
    std::string body;
    auto on_head = [&](const http::Response& head) {
        head_seen = true;
        reply.status = head.status;
        return true;
    };
    auto on_data = [&](std::string_view chunk) {
        if (is_success(reply.status)) {
            body.append(chunk);
            return true;
        }
        body.append(chunk.substr(0, kMaxErrorBodyBytes - body.size()));
        return body.size() < kMaxErrorBodyBytes;
    };
    auto sent = client.stream(*request, on_head, on_data);

    if (head_seen && !is_success(reply.status)) {
        reply.outcome = ManifestReply::Outcome::Status;
        reply.text = std::move(body);  // what arrived; a broken-off error body still says something
        return reply;
    }
    if (sent) {
        reply.outcome = ManifestReply::Outcome::Ok;
        reply.status = sent->status;
        reply.text = std::move(body);
        return reply;
    }
    const auto& e = sent.error();
    bool timeout = e.kind == http::ErrorKind::Timeout;
    if (!head_seen) {
        reply.outcome = timeout ? ManifestReply::Outcome::HeadTimeout : ManifestReply::Outcome::Transport;
    } else {
        reply.outcome = timeout ? ManifestReply::Outcome::BodyTimeout : ManifestReply::Outcome::BodyError;
    }
    reply.text = e.text;
    return reply;
}

}  // namespace

Result<ClientManifest, std::string> fetch_manifest_with(const ManifestGet& get, const Pause& pause,
                                                        std::chrono::milliseconds retry_pause,
                                                        std::string_view base_url, std::string_view game_version,
                                                        std::string_view server_slug) {
    std::string key = manifest_key(game_version, server_slug);
    std::string text =
        fmt::format("{}/{}", trim_trailing_slashes(base_url), http::encode_component(key, http::Slash::Keep));
    auto url = parse_store_url(text);
    // Signed requests go to the store only over https, or plain http on this machine.
    auto allowed = url ? check_store_url(*url) : Result<Unit, std::string>(err(url.error()));
    if (!allowed) {
        log.error(fmt::format("Некорректный URL S3 '{}': {}", http::url_for_log(text), allowed.error()));
        return err(fmt::format("Некорректный адрес манифеста сборки '{}': {}", server_slug, allowed.error()));
    }

    std::string last_error;
    std::optional<ClientManifest> manifest;
    auto end = run_attempts({retry_pause, {}, pause}, [&](int attempt) {
        ManifestReply reply = get(*url);
        using Outcome = ManifestReply::Outcome;
        switch (reply.outcome) {
            case Outcome::HeadTimeout:
            case Outcome::Transport:
            case Outcome::BodyTimeout:
            case Outcome::BodyError: {
                const auto& t = failure_texts(reply.outcome);
                auto detail = one_line(reply.text);
                last_error = fmt::format(fmt::runtime(t.last_error), detail);
                log.warn(fmt::format(fmt::runtime(t.warning), attempt, server_slug, detail));
                return Attempt::Failed;
            }
            case Outcome::Ok: {
                auto read = read_client_manifest(reply.text);
                if (read) {
                    manifest = std::move(*read);
                    return Attempt::Succeeded;
                }
                auto detail = one_line(read.error());
                last_error = fmt::format("Ошибка десериализации JSON манифеста: {}", detail);
                log.warn(fmt::format("Попытка {}/3: ошибка десериализации манифеста '{}': {}", attempt, server_slug,
                                     detail));
                return Attempt::Failed;
            }
            case Outcome::Status: {
                auto status = http::status_text(reply.status);
                // Only the error's Code and Message: S3 error documents echo the access key id and the
                // string to sign.
                auto body = s3_error_summary(reply.text);
                last_error = fmt::format("HTTP {}: {}", status, body);
                log.warn(fmt::format("Попытка {}/3: манифест '{}' недоступен в S3 по пути '{}' (HTTP {}): {}", attempt,
                                     server_slug, key, status, body));
                return reply.status == 404 ? Attempt::Final : Attempt::Failed;
            }
        }
        return Attempt::Failed;
    });
    switch (end) {
        case AttemptsEnd::Succeeded:
            return std::move(*manifest);
        case AttemptsEnd::Final:
            return err(fmt::format(
                "Файлы сборки '{}' не найдены на сервере (HTTP 404). Пожалуйста, обратитесь к администрации.",
                server_slug));
        case AttemptsEnd::Exhausted:
        case AttemptsEnd::Stopped:
            break;
    }
    return err(fmt::format("Не удалось загрузить данные сборки '{}' с сервера: {}", server_slug, last_error));
}

Result<ClientManifest, std::string> fetch_manifest(const http::Client& client, std::string_view base_url,
                                                   const S3Auth& auth, std::string_view game_version,
                                                   std::string_view server_slug, const S3Limits& limits) {
    auto get = [&](const StoreUrl& url) { return get_once(client, url, auth, limits); };
    return fetch_manifest_with(get, {}, limits.retry_pause, base_url, game_version, server_slug);
}

}  // namespace qm::sync
