/*
 * Brings a local Java folder in line with its listing in the object store and returns an
 * executable that has passed a start check. ensure_java_runtime lists the prefix, turns each key
 * into a label, compares the local copies in parallel, then removes foreign files, downloads what
 * differs, sets the run bits and verifies the result, in that order. The label ties the steps
 * together: it gives the target path, guards a file from the clean-up and identifies it in the
 * download queue. A local runtime is accepted instead only when the listing fails or holds no
 * files.
 */
#include "sync/java_runtime.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "java/discovery.hpp"
#include "platform/platform.hpp"
#include "sync/file_check.hpp"
#include "sync/managed_paths.hpp"
#include "sync/relative_path.hpp"
#include "sync/s3_download.hpp"
#include "sync/s3_list.hpp"
#include "sync/transfer_stage.hpp"

namespace qm::sync {
namespace {

namespace fs = std::filesystem;

const log::Logger logger{"quillmarsh_launcher::sync"};

// How long one file comparison may take before the file is simply fetched again.
constexpr auto kCheckLimit = std::chrono::seconds(10);

// The local file check, waited for at most `kCheckLimit` (see `run_check_within`: a check past its limit is
// abandoned, and the number of those still running is bounded). Every failure to answer counts as needing the
// download.
bool check_needs_download_within_limit(const fs::path& target, const S3ObjectItem& item, const std::string& label) {
    // The lambda owns copies of everything it uses, because an abandoned check may still be
    // running after this function has returned and its references are gone.
    auto checked = run_check_within(
        [target, size = item.size, etag = item.etag, label] {
            // The empty list and `false` switch off the no-overwrite rule, so a locally altered
            // runtime file is replaced like any outdated one.
            return check_file_needs_download(target, size, etag, label, {}, false);
        },
        kCheckLimit);
    switch (checked.end) {
        case TimedCheck::End::Answered:
            return checked.answer;
        case TimedCheck::End::TimedOut:
            logger.warn(fmt::format("Таймаут проверки файла Java '{}' (10 сек)", label));
            return true;
        case TimedCheck::End::Failed:
            logger.warn(fmt::format("Ошибка потока проверки Java: {}", checked.failure));
            return true;
    }
    return true;
}

// The executable present in the Java folder when it reports the wanted major version.
std::optional<fs::path> usable_local_runtime(const fs::path& java_dir, std::uint32_t major) {
    auto exe = java::find_java_executable(java_dir);
    if (!exe) return std::nullopt;
    // The bits come before the version check, which has to run the program: a copy that lost them
    // would otherwise be turned down although its files are fine.
    set_runtime_run_bits(*exe);
    if (!java::verify_java_executable_version(*exe, major)) return std::nullopt;
    return exe;
}

void add_run_bits(const fs::path& p) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link is skipped instead of changing its
    // target. A missing path is no regular file either, which lets callers pass helpers that may
    // not exist.
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) return;
    fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, ec);
}

}  // namespace

std::string java_runtime_prefix(std::uint32_t major) {
    return fmt::format("launcher/java/{}/{}/", major, platform::platform_word());
}

// With the prefix "launcher/java/17/x/", the key "launcher\java\17\x\bin\java" is turned to
// forward slashes, matches, and gives "bin/java". The second branch matters only for a prefix that
// itself contains a backslash.
std::optional<std::string> java_object_label(std::string_view key, std::string_view prefix) {
    const auto turned = paths::forward_slashes(key);
    std::string label;
    if (text::starts_with(turned, prefix)) {
        label = turned.substr(prefix.size());
    } else if (text::starts_with(key, prefix)) {
        label = paths::forward_slashes(key.substr(prefix.size()));
    } else {
        return std::nullopt;
    }
    // A label made only of slashes makes find_first_not_of return npos, so the erase empties it
    // and the next test refuses it.
    label.erase(0, label.find_first_not_of('/'));
    if (label.empty() || !accept_relative_path(label, key)) return std::nullopt;
    return label;
}

std::size_t remove_foreign_java_files(const fs::path& java_dir, const std::unordered_set<std::string>& expected,
                                      std::uint32_t major) {
    std::size_t removed = 0;
    for (const auto& relative : collect_local_files(java_dir)) {
        // Normalised like the labels in `expected`, or a wanted file could look foreign and be
        // deleted. The deletion itself uses the path as found on disk, since the cleaned text may
        // no longer name the file.
        auto label = paths::forward_slashes(text::sanitize_utf8(paths::to_utf8(relative)));
        label.erase(0, label.find_first_not_of('/'));
        if (expected.contains(label)) continue;
        auto full = java_dir / relative;
        logger.info(fmt::format("Удаление постороннего файла из Java {}: {}", major, paths::to_utf8(full)));
        std::error_code ec;
        if (fs::remove(full, ec)) ++removed;
    }
    return removed;
}

void set_runtime_run_bits(const fs::path& exe) {
    const auto folder = exe.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) add_run_bits(it->path());
    // For ".../bin/java" this is ".../lib", the sibling of the executable's folder.
    const auto lib = folder.parent_path() / "lib";
    for (const char* helper : {"jspawnhelper", "jexec"}) add_run_bits(lib / helper);
}

Result<fs::path, std::string> ensure_java_runtime(const http::Client& client, std::string_view base_url,
                                                 const S3Auth& auth, const fs::path& game_dir, std::uint32_t major,
                                                 Channel<SyncProgress>::Sender progress, const S3Limits& limits) {
    const auto java_dir = java::local_java_dir(game_dir, major);
    const auto prefix = java_runtime_prefix(major);
    const auto java_dir_text = paths::to_utf8(java_dir);
    auto report = [&](std::string message, std::uint64_t done, std::uint64_t total) {
        (void)progress.try_send(SyncProgress{std::move(message), done, total});
    };
    report(fmt::format("Java {}: проверка среды...", major), 0, 1);

    auto listed = fetch_s3_listing(client, base_url, prefix, auth, limits);
    if (!listed) {
        // Nothing could be compared with the store here, so the version the program itself reports
        // decides whether it may stand in.
        if (auto exe = usable_local_runtime(java_dir, major)) {
            logger.warn(fmt::format("Не удалось связаться с S3 ({}), используется существующая среда Java {}",
                                    listed.error(), major));
            return *exe;
        }
        return err(std::move(listed).error());
    }
    const bool whole = listed->whole;
    std::vector<S3ObjectItem> objects;
    for (auto& item : listed->items) {
        // Keys ending in "/" are folder placeholders without a file to fetch; a listing of nothing
        // else counts as empty below.
        if (!text::ends_with(item.key, "/")) objects.push_back(std::move(item));
    }
    if (objects.empty()) {
        if (auto exe = usable_local_runtime(java_dir, major)) {
            logger.warn(fmt::format("В S3 нет файлов для Java {} ({}), используется существующая среда", major, prefix));
            return *exe;
        }
        logger.error(fmt::format("Среда Java {} для {} не найдена на сервере (префикс '{}')", major,
                                 platform::platform_word(), prefix));
        return err(fmt::format("Среда Java {} для {} не найдена на сервере. Обратитесь к администрации.", major,
                               platform::platform_word()));
    }
    const std::uint64_t listed_count = objects.size();

    // Check phase: every listed object against its local copy, 8 at a time, reported as each one finishes. The
    // answers are kept per object, so that the queue follows the listing whatever order the checks end in.
    StageProgress checked(progress, listed_count);
    struct Checked {
        QueuedFile file;
        bool download;
    };
    std::vector<std::optional<Checked>> answers(objects.size());
    auto checks = run_bounded(objects.size(), kJavaChecks, [&](std::size_t i, std::stop_token) -> Result<Unit, std::string> {
        const auto& item = objects[i];
        auto label = java_object_label(item.key, prefix);
        // A refused key leaves its answer empty, so it is neither expected nor downloaded. It
        // still counts as finished, because the total includes it.
        if (!label) {
            checked.finished(fmt::format("Java {}: валидация...", major));
            return ok();
        }
        // The dereference relies on java_object_label having already accepted this label as a path
        // inside the folder.
        auto target = java_dir / *safe_relative_path(*label);
        const bool download = check_needs_download_within_limit(target, item, *label);
        // Each index is written by its own unit only, and read once every unit has ended.
        answers[i] = Checked{{item.key, std::move(target), *label, item.size, item.etag}, download};
        checked.finished(fmt::format("Java {}: {}", major, *label));
        return ok();
    });
    if (!checks) return err(std::move(checks).error());
    std::unordered_set<std::string> expected;
    DownloadQueue downloads;
    for (auto& checked_object : answers) {
        if (!checked_object) continue;
        auto& [file, download] = *checked_object;
        // Entered whether or not a download is needed, since the clean-up must spare unchanged
        // files too. If "bin\java" needs fetching but a later "bin/java" matches the local copy,
        // the set holds one label and the queue entry is dropped again.
        expected.insert(file.label);
        // Keys that differ only in their separators name one file: the later one decides, and is fetched once.
        if (download) downloads.add(std::move(file));
        else downloads.remove(file.label);
    }
    auto queue = std::move(downloads).take();

    std::error_code ec;
    if (!whole) {
        // A file missing from a listing that may not be whole may just not have been listed.
        logger.warn(fmt::format("Список файлов Java {} получен не полностью: посторонние файлы не удаляются", major));
    } else if (fs::exists(java_dir, ec) && !expected.empty()) {
        // If every key was refused, `expected` is empty and this call would delete the whole
        // runtime, hence the condition above.
        remove_foreign_java_files(java_dir, expected, major);
    }

    auto fetched = download_queued_files(StoreAccess{&client, std::string(base_url), auth, limits}, java_dir, queue,
                                         kJavaTransfers, progress, [major](const QueuedFile& file) {
                                             return fmt::format("Java {} (загрузка): {}", major, file.label);
                                         });
    // From here on a failure ends the stage with its text, even if an older runtime is in the
    // folder.
    if (!fetched) return err(std::move(fetched).error());

    report(fmt::format("Java {}: проверка запуска...", major), listed_count, listed_count);
    auto exe = java::find_java_executable(java_dir);
    if (!exe) return err(fmt::format("Бинарный файл Java {} не найден после загрузки в {}", major, java_dir_text));
    // Set again after the download, because newly written files do not get run bits from the
    // store, and before the check that starts the program.
    set_runtime_run_bits(*exe);
    if (!java::verify_java_executable(*exe)) {
        return err(fmt::format("Ошибка проверки исполняемого файла Java по пути {}", paths::to_utf8(*exe)));
    }
    return *exe;
}

}  // namespace qm::sync
