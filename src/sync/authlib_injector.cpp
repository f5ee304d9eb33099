/*
 * Resolves the store key of the agent jar, compares the local copy with the store's listing, and
 * downloads the jar when the two can't be shown to match. ensure_authlib_injector does this work
 * and reports failure as text; require_authlib_injector then takes that outcome and decides
 * whether a local jar can still serve. Both derive the path from authlib_injector_target, so they
 * must be given the same build folder.
 */
#include "sync/authlib_injector.hpp"

#include <fmt/format.h>

#include <system_error>

#include "common/etag.hpp"
#include "common/log.hpp"
#include "common/md5.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "sync/s3_download.hpp"
#include "sync/s3_list.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;

const log::Logger logger{"quillmarsh_launcher::sync"};

// A file whose metadata can be read and that holds at least one byte.
bool is_usable_file(const fs::path& p) {
    std::error_code ec;
    // On failure file_size returns the largest value of its type, so the size test alone would
    // accept a missing file.
    auto size = fs::file_size(p, ec);
    return !ec && size > 0;
}

// Unlike is_usable_file this accepts an empty file: with a listed object the MD5 decides, not the
// size.
bool metadata_readable(const fs::path& p) {
    std::error_code ec;
    (void)fs::status(p, ec);
    return !ec && fs::exists(p, ec) && !ec;
}

}  // namespace

fs::path authlib_injector_target(const fs::path& build_dir) { return build_dir / "libraries" / "authlib-injector.jar"; }

std::optional<std::string> authlib_injector_key(const std::optional<std::string>& override_key) {
    if (!override_key) return std::string(kDefaultAuthlibInjectorKey);
    // A blank location would list the whole bucket as its prefix and could store any object as the agent.
    if (text::trim(*override_key).empty()) return std::nullopt;
    return *override_key;
}

Result<fs::path, std::string> ensure_authlib_injector(const http::Client& client, std::string_view base_url,
                                                      const fs::path& build_dir,
                                                      const std::optional<std::string>& override_key, S3Auth auth,
                                                      const S3Limits& limits) {
    const auto target = authlib_injector_target(build_dir);
    const auto key = authlib_injector_key(override_key);
    if (!key) {
        if (is_usable_file(target)) return target;
        return err(std::string("В настройках хранилища указан пустой путь к authlib-injector"));
    }

    std::optional<S3ObjectItem> remote;
    // A failed listing leaves `remote` empty, just like a listing without the object, and is not
    // reported.
    if (auto listed = fetch_s3_xml_list(client, base_url, *key, auth, limits)) {
        for (auto& item : *listed) {
            // The key is listed as a prefix, so "a.jar" may also bring "a.jar.bak"; only the exact
            // key counts.
            if (item.key == *key) {
                remote = std::move(item);
                break;
            }
        }
    }

    if (metadata_readable(target)) {
        if (remote) {
            auto md5 = calculate_file_md5(target);
            // An entity tag that is not a plain MD5 can't confirm the file, so the jar is then
            // downloaded on every call.
            if (md5 && is_plain_md5(remote->etag) && text::iequals_ascii(*md5, remote->etag)) return target;
        } else if (is_usable_file(target)) {
            return target;
        }
    }

    // Also reached with no listed object and no usable local file: the key is then requested
    // directly.
    auto downloaded = download_s3_file(client, base_url, *key, build_dir, target, std::move(auth), limits, {}, {});
    if (!downloaded) return err(std::move(downloaded).error());
    return target;
}

Result<fs::path, std::string> require_authlib_injector(const Result<fs::path, std::string>& outcome,
                                                       const fs::path& build_dir) {
    if (outcome) return *outcome;
    const auto target = authlib_injector_target(build_dir);
    // An outdated jar passes too, since only its size is checked here.
    if (is_usable_file(target)) {
        logger.warn(fmt::format("authlib-injector не обновлён ({}), используется имеющийся файл {}", outcome.error(),
                                paths::to_utf8(target)));
        return target;
    }
    logger.error(fmt::format("authlib-injector отсутствует: {}", outcome.error()));
    return err(fmt::format("Не удалось подготовить authlib-injector: {}. Без него вход на сервер невозможен, "
                           "запуск остановлен.",
                           outcome.error()));
}

}  // namespace qm::sync
