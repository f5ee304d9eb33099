/*
 * Downloads one store object into a temporary file beside its target and renames it into place
 * once the body has passed its check. The URL and the folders are settled before the attempts
 * begin. Each attempt then signs a new request and feeds the chunks through a `BodyWriter`, which
 * writes them and passes them to a `BodyCheck`; the writer must be closed before the check is read
 * or the file is moved. Failure texts are left in locals shared with the attempt step, and the
 * code after the attempts turns them into the returned error.
 */
#include "sync/s3_download.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "common/block_pipe.hpp"
#include "common/etag.hpp"
#include "common/log.hpp"
#include "common/md5.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"
#include "net/status.hpp"
#include "net/url.hpp"
#include "platform/digest.hpp"
#include "sync/gzip.hpp"
#include "sync/retry.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;

const log::Logger logger{"quillmarsh_launcher::sync"};

// Per transfer in flight: with 16 at once, 8 MiB in all, and a 256 MiB file takes 512 reads and writes
// where the library's default buffer needs 16,384.
constexpr std::size_t kReceiveBuffer = 512 * 1024;
// Lower bound of the receive buffer when the size is known: a 3 KiB object still gets 16 KiB, a
// 100 KiB one gets 100 KiB, and from 512 KiB on the upper bound holds. An unknown size takes the
// upper bound.
constexpr std::size_t kMinReceiveBuffer = 16 * 1024;  // the library's own default
// From this size on a body is digested and written beside the transfer (see BodyWriter); a smaller one is not
// worth two threads.
constexpr std::uint64_t kPipedBodyFrom = 4 * 1024 * 1024;

std::string display(const fs::path& p) { return paths::to_utf8(p); }

// The size and MD5 of a body as it arrives, for the check against what the listing said.
class BodyCheck {
public:
    // Size and tag are checked independently: a size of 0 switches off the length test, and a tag
    // that is not a plain MD5 leaves `hash_` empty, so a multipart object can still be checked by
    // its length.
    explicit BodyCheck(const DownloadExpectation& expected)
        : size_(expected.size), etag_(clean_s3_etag(expected.etag)) {
        if (is_plain_md5(etag_)) hash_.emplace(platform::DigestKind::Md5);
    }
    BodyCheck(const BodyCheck&) = delete;
    BodyCheck& operator=(const BodyCheck&) = delete;

    void add(std::string_view chunk) {
        received_ += chunk.size();
        if (hash_) hash_->add(chunk);
    }

    // Why the whole body is not the listed object; nothing when it is (or nothing is known of it).
    std::optional<std::string> mismatch() {
        // The length goes first, as the cheaper and clearer test: 640 bytes received of 1,000
        // listed is reported as such, and the digest is not finished.
        if (size_ != 0 && received_ != size_)
            return fmt::format("получено {} байт вместо {}", received_, size_);
        if (!hash_) return std::nullopt;
        const auto md = hash_->finish();
        auto hex = text::to_hex_lower(md.bytes.data(), md.size);
        if (hex == etag_) return std::nullopt;
        return fmt::format("контрольная сумма MD5 {} не совпадает с {}", hex, etag_);
    }

private:
    std::uint64_t size_;
    std::string etag_;
    std::optional<platform::Digest> hash_;
    std::uint64_t received_ = 0;
};


// The body of one attempt on its way to its temporary file, created anew at the first chunk's head, and into
// its check. A large body is digested and written on two threads of its own while the transfer goes on: on the
// transfer's thread the digest and the write together took longer than the transfer itself.
class BodyWriter {
public:
    BodyWriter(fs::path part, BodyCheck& check, bool piped) : part_(std::move(part)), check_(check), piped_(piped) {}

    bool open() {
        auto file = platform::NewFile::create(part_);
        if (!file) return fail(file.error());
        file_.emplace(std::move(*file));
        // The pipe's two jobs reach `check_` and `file_` through `this`, so the file must exist
        // before the pipe does, and the writer must stay where it is while the pipe runs.
        if (piped_)
            pipe_.emplace(
                [this](std::string_view block) {
                    check_.add(block);
                    return std::error_code{};
                },
                [this](std::string_view block) { return file_->write(block); });
        return true;
    }
    bool write(std::string_view chunk) {
        if (!file_) return false;
        if (pipe_) {
            if (auto ec = pipe_->write(chunk)) return fail(ec);
            return true;
        }
        check_.add(chunk);
        if (auto ec = file_->write(chunk)) return fail(ec);
        return true;
    }
    // Waits for the body's last bytes to be written and digested, then closes the file; false when a write or
    // the close reported an error (kept as the writer's error).
    bool close() {
        if (!file_) return true;
        std::error_code ec;
        if (pipe_) {
            // `finish` comes before the file is closed because the pipe's second job writes to it.
            // The file is then closed even after a pipe error, and the earlier of the two errors
            // is the one kept.
            ec = pipe_->finish();
            pipe_.reset();
        }
        if (auto closed = file_->close(); !ec) ec = closed;
        file_.reset();
        return !ec || fail(ec);
    }
    const std::optional<std::string>& error() const { return error_; }

private:
    // Later errors do not replace the first, which is nearest to the cause.
    bool fail(std::error_code ec) {
        if (!error_) error_ = ec.message();
        return false;
    }

    fs::path part_;
    BodyCheck& check_;
    bool piped_;
    std::optional<platform::NewFile> file_;
    std::optional<BlockPipe> pipe_;  // after the file: it goes first, while the file its jobs write is open
    std::optional<std::string> error_;
};

}  // namespace

// The fresh UUID keeps downloads of "a.jar" and "a.zip" apart, which share the stem left once the
// extension goes. Applied to a temporary name it replaces just the ".part": "servers.X.part"
// becomes "servers.X.Y.part", where X and Y are two UUIDs.
fs::path temporary_download_path(const fs::path& target) {
    fs::path part = target;
    part.replace_extension(paths::from_utf8(random_uuid_v4().hex() + ".part"));
    return part;
}

std::string folder_failure_reason(const platform::FolderFailure& failure) {
    if (failure.code == std::errc::too_many_symbolic_link_levels)
        return "это ссылка, а не папка (через ссылки файлы не записываются)";
    return failure.code.message();
}

// This form takes the target's own folder as the root, so the relative path worked out below is
// "."; size and tag count as unknown, and the empty stop token never asks for a stop.
Result<Unit, std::string> download_s3_file(const http::Client& client, std::string_view base_url, std::string_view key,
                                           const fs::path& target, S3Auth auth, const S3Limits& limits) {
    return download_s3_file(client, base_url, key, target.parent_path(), target, std::move(auth), limits, {}, {});
}

Result<Unit, std::string> download_s3_file(const http::Client& client, std::string_view base_url, std::string_view key,
                                           const fs::path& root, const fs::path& target, S3Auth auth,
                                           const S3Limits& limits, const DownloadExpectation& expected,
                                           std::stop_token stop) {
    // Trailing slashes of the base and leading ones of the key are dropped, so that exactly one
    // joins them: "b/" and "/x/y" give "b/x/y".
    std::string_view base = base_url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    while (!key.empty() && key.front() == '/') key.remove_prefix(1);

    std::string url_text = fmt::format("{}/{}", base, http::encode_component(key, http::Slash::Keep));
    auto url = parse_store_url(url_text);
    auto allowed = url ? check_store_url(*url) : Result<Unit, std::string>(err(url.error()));
    if (!allowed) {
        logger.error(fmt::format("Некорректный URL S3 '{}': {}", http::url_for_log(url_text), allowed.error()));
        return err(fmt::format("Некорректный адрес для загрузки файла '{}': {}", key, allowed.error()));
    }

    // An empty root skips the folder step. Otherwise the path passed on is relative to the root: a
    // root "g" and a target "g/mods/a.jar" give "mods".
    if (!root.empty()) {
        auto made = platform::create_folders_below(root, target.parent_path().lexically_relative(root));
        if (!made) {
            auto text = fmt::format("Ошибка создания папки {}: {}", display(made.error().folder),
                                    folder_failure_reason(made.error()));
            logger.error(text);
            return err(text);
        }
    }

    const fs::path part = temporary_download_path(target);
    auto remove_part = [&] {
        std::error_code ignored;
        fs::remove(part, ignored);
    };
    auto save_failed = [&](const std::string& why) {
        remove_part();
        logger.error(fmt::format("Ошибка записи файла: {}", why));
        return fmt::format("Ошибка сохранения файла {}: {}", display(target), why);
    };

    auto stopped = [&] {
        remove_part();
        return fmt::format("Загрузка файла '{}' остановлена", key);
    };

    std::string last_failure;
    std::optional<std::string> final_failure;  // the text of a failure that ends the attempts at once
    // The empty pause selects the built-in sleep, which a stop wakes. The attempts share `part`,
    // so each begins by removing what the one before left.
    auto end = run_attempts({limits.retry_pause, stop, {}}, [&](int attempt) {
        remove_part();
        // Made anew per attempt, so that bytes of a broken transfer do not count towards the next.
        // The writer refers to the check and is declared after it, hence destroyed first. An
        // unknown size is 0 and takes the direct path, however long the body turns out.
        BodyCheck check(expected);
        BodyWriter writer(part, check, expected.size >= kPipedBodyFrom);
        auto request = sign_s3_get_request(*url, auth.access_key, auth.secret_key, auth.region);
        S3Exchange x;
        if (request) {
            request->head_timeout = limits.head_timeout;
            request->chunk_timeout = limits.chunk_timeout;
            // No larger than the object: most of a build's files are a few kilobytes.
            request->receive_buffer = expected.size == 0 ? kReceiveBuffer
                                                         : std::clamp<std::size_t>(expected.size, kMinReceiveBuffer,
                                                                                   kReceiveBuffer);
            request->stop = stop;
            x = send_s3_get(client, *request,
                            {[&] { return writer.open(); },
                             [&](std::string_view chunk) { return writer.write(chunk); }});
        } else {
            x.error = request.error().text;
        }
        // Called whatever the transfer came to: with a pipe, the check is filled on another thread
        // and is complete only after this, and the file has to be closed before it is removed or
        // renamed. The result can be dropped because the writer keeps the error.
        writer.close();
        if (stop.stop_requested()) return Attempt::Failed;  // the attempts end as stopped
        // A local write error is looked at before the transfer's outcome, so that a full disk is
        // reported as a save failure and not downloaded again as a network fault.
        if (writer.error()) {
            final_failure = save_failed(*writer.error());
            return Attempt::Final;
        }
        if (x.outcome == S3Exchange::Outcome::Ok) {
            auto damaged = check.mismatch();
            if (!damaged) return Attempt::Succeeded;
            last_failure = fmt::format("Файл повреждён при передаче: {}", *damaged);
            logger.warn(fmt::format("Попытка {}/3: файл '{}' получен повреждённым: {}", attempt, key, *damaged));
            return Attempt::Failed;
        }
        switch (x.outcome) {
            case S3Exchange::Outcome::Ok:
                break;
            case S3Exchange::Outcome::HeadTimeout:
                last_failure = "Превышено время ожидания подключения к серверу (10 сек)";
                logger.warn(fmt::format("Попытка {}/3: таймаут подключения при скачивании файла '{}', повтор...",
                                        attempt, key));
                break;
            case S3Exchange::Outcome::Transport:
                last_failure = fmt::format("Ошибка сети: {}", x.error);
                logger.warn(fmt::format("Попытка {}/3: ошибка сети при скачивании файла '{}': {}", attempt, key,
                                        x.error));
                break;
            case S3Exchange::Outcome::Status:
                last_failure = fmt::format("HTTP {}: {}", http::status_text(x.status), x.error);
                logger.warn(fmt::format("Попытка {}/3: файл '{}' недоступен в S3 (HTTP {}): {}", attempt, key,
                                        http::status_text(x.status), x.error));
                if (x.status == 404) {
                    final_failure = fmt::format("Файл '{}' не найден на сервере (HTTP 404)", key);
                    return Attempt::Final;
                }
                break;
            case S3Exchange::Outcome::BodyTimeout:
                last_failure = "Превышен таймаут передачи данных (10 сек без новых данных)";
                logger.warn(fmt::format("Попытка {}/3: таймаут чтения данных файла '{}' из S3 (10 сек), повтор...",
                                        attempt, key));
                break;
            case S3Exchange::Outcome::BodyError:
            case S3Exchange::Outcome::Stopped:
                last_failure = fmt::format("Ошибка чтения данных: {}", x.error);
                logger.warn(fmt::format("Попытка {}/3: сбой чтения чанка файла '{}': {}", attempt, key, x.error));
                break;
        }
        return Attempt::Failed;
    });
    switch (end) {
        case AttemptsEnd::Succeeded:
            break;
        case AttemptsEnd::Final:
            remove_part();
            // Both places that return Final fill `final_failure` first, so it holds a text here.
            return err(std::move(*final_failure));
        case AttemptsEnd::Stopped:
            return err(stopped());
        case AttemptsEnd::Exhausted:
            remove_part();
            logger.error(fmt::format("Не удалось скачать файл '{}' из S3 после 3 попыток: {}", key, last_failure));
            return err(fmt::format("Не удалось скачать файл '{}' с сервера после 3 попыток: {}", key, last_failure));
    }

    // Unpacking waits until the check has passed, because the listed size and tag describe the
    // object as stored, still compressed. When nothing was unpacked, the rename below goes ahead
    // with the received data; a failed write of the unpacked data is the one outcome that ends the
    // call.
    if (target.filename() == "servers.dat") {
        using Kind = GzipFileOutcome::Kind;
        auto unpacked = gunzip_file_in_place(part, temporary_download_path(part));
        switch (unpacked.kind) {
            case Kind::NotGzip:
                break;
            case Kind::Unpacked:
                logger.info(fmt::format("Успешно распакован сжатый GZIP servers.dat (размер: {} байт)", unpacked.size));
                break;
            case Kind::Damaged:
                logger.warn(fmt::format("Не удалось распаковать servers.dat: {}, записываем оригинальные данные",
                                        unpacked.error));
                break;
            case Kind::TooLarge:
                logger.warn(fmt::format("Не удалось распаковать servers.dat: больше {} байт после распаковки, "
                                        "записываем оригинальные данные",
                                        kMaxServersDatBytes));
                break;
            case Kind::WriteFailed:
                return err(save_failed(unpacked.error));
        }
    }

    std::error_code ec;
    // Both names lie in one folder, so this is a plain rename that replaces an existing target and
    // copies no data.
    fs::rename(part, target, ec);
    if (ec) {
        remove_part();
        logger.error(fmt::format("Ошибка перемещения файла: {}", ec.message()));
        return err(fmt::format("Ошибка перемещения файла {}: {}", display(target), ec.message()));
    }
    return ok();
}

}  // namespace qm::sync
