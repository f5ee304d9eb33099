#include "updater/swap.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "common/json.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "platform/durable_file.hpp"
#include "platform/platform.hpp"
#include "updater/check.hpp"
#include "updater/healthcheck.hpp"
#include "updater/log.hpp"

namespace qm::updater {

namespace fs = std::filesystem;

namespace {

constexpr int kBackupClearTries = 10;
constexpr int kMoveTries = 15;

void observe(const SwapOptions& o, SwapStep step) {
    if (o.observer) o.observer(step);
}

fs::path beside(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += paths::from_utf8(suffix);
    return out;
}

// The path as UTF-8 text; nothing when it is none: bytes that are no UTF-8 on Linux, a lone half of a UTF-16
// pair on Windows (whose conversion throws).
std::optional<std::string> utf8_text(const fs::path& p) {
    try {
        std::string text = paths::to_utf8(p);
        if (text::is_valid_utf8(text)) return text;
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

// Written beside, flushed, renamed over and the folder flushed: a marker is either whole or absent.
std::error_code write_marker(const UpdateFiles& files, const SwapOptions& o) {
    auto marker = TransactionMarker::of(files, unix_seconds());
    if (!marker) return std::make_error_code(std::errc::illegal_byte_sequence);
    const fs::path tmp = marker_temporary(files);
    (void)remove_file(tmp);  // what an interrupted earlier write left
    auto rename = [&o](const fs::path& from, const fs::path& to) {
        observe(o, SwapStep::MarkerFlushed);
        return platform::rename_replacing(from, to);
    };
    if (auto e = platform::replace_file_synced(files.marker, tmp, marker->to_json(), rename)) return e;
    return platform::sync_folder(files.marker.parent_path());
}

// A copy of the executable flushed to the disk and then renamed into place, so that a backup is never partial.
std::error_code copy_flushed(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    auto mode = fs::status(from, ec).permissions();
    if (ec) return ec;
    std::ifstream in(from, std::ios::binary);
    if (!in) return std::make_error_code(std::errc::io_error);
    const fs::path part = beside(to, ".part");
    auto out = platform::DurableFile::create(part, mode);
    if (!out) return out.error();
    auto buffer = std::make_unique_for_overwrite<char[]>(64 * 1024);
    while (in) {
        in.read(buffer.get(), 64 * 1024);
        if (in.bad()) {
            (void)remove_file(part);
            return std::make_error_code(std::errc::io_error);
        }
        if (auto e = out->write(std::string_view(buffer.get(), static_cast<std::size_t>(in.gcount())))) {
            (void)remove_file(part);
            return e;
        }
    }
    if (auto e = out->finish()) {
        (void)remove_file(part);
        return e;
    }
    fs::rename(part, to, ec);
    if (ec) (void)remove_file(part);
    return ec;
}

void clear_backup(const fs::path& backup, const SwapOptions& o) {
    clear_with_tries(backup, kBackupClearTries, [&] { std::this_thread::sleep_for(o.retry_wait); });
}

// The old executable under the backup's name as well: a second name for the same file, else a copy.
std::error_code make_backup(const UpdateFiles& f) {
    std::error_code ec;
    fs::create_hard_link(f.executable, f.backup, ec);
    if (!ec) return {};
    return copy_flushed(f.executable, f.backup);
}

template <class Step>
std::error_code with_tries(const SwapOptions& o, Step step) {
    std::error_code last;
    for (int i = 0; i < kMoveTries; ++i) {
        last = step();
        if (!last) return {};
        std::this_thread::sleep_for(o.retry_wait);
    }
    return last;
}

}  // namespace

std::optional<TransactionMarker> TransactionMarker::of(const UpdateFiles& files, std::uint64_t timestamp) {
    auto exe = utf8_text(files.executable);
    auto backup = utf8_text(files.backup);
    if (!exe || !backup) return std::nullopt;
    return TransactionMarker{std::move(*exe), std::move(*backup), timestamp};
}

std::string TransactionMarker::to_json() const {
    json::Ordered o;
    o["original_exe"] = original_exe;
    o["backup_exe"] = backup_exe;
    o["timestamp"] = timestamp;
    return json::compact(o);
}

void notify_shell_icon_changed(const fs::path&) {}

Result<Unit, UpdateError> swap_and_restart(const UpdateFiles& f, const fs::path& candidate,
                                           std::string_view expected_md5, const SwapOptions& options) {
    if (auto changed = verify_candidate(candidate, expected_md5)) return err(*changed);
    const fs::path folder = f.executable.parent_path();

    if (auto e = write_marker(f, options))
        updater_log().warn("The update's transaction marker could not be written; swapping without it",
                           {{"error", e.message()}});
    observe(options, SwapStep::MarkerWritten);

    clear_backup(f.backup, options);
    if (auto e = with_tries(options, [&] { return make_backup(f); })) {
        (void)remove_file(f.marker);
        (void)platform::sync_folder(folder);
        return err(UpdateError::from(e));
    }
    observe(options, SwapStep::BackupMade);

    if (auto e = with_tries(options, [&] {
            std::error_code ec;
            fs::rename(candidate, f.executable, ec);
            return ec;
        })) {
        updater_log().error(fmt::format("Failed to rename downloaded binary over current.exe: {}", e.message()));
        // The old executable never left its path: the backup is only a second name or a copy of it.
        (void)remove_file(f.backup);
        (void)remove_file(f.marker);
        (void)platform::sync_folder(folder);
        return err(UpdateError::from(e));
    }
    (void)platform::sync_folder(folder);
    observe(options, SwapStep::Replaced);
    notify_shell_icon_changed(f.executable);

    if (auto started = start_detached(f.executable, "--updated"); !started) {
        updater_log().error(fmt::format("Failed to start the new launcher: {}", started.error()));
        std::error_code ec;
        fs::rename(f.backup, f.executable, ec);
        if (ec) {
            // The marker stays: the next start puts the backup back.
            updater_log().error(fmt::format("Failed to put the previous launcher back: {}", ec.message()));
        } else {
            (void)remove_file(f.marker);
        }
        (void)platform::sync_folder(folder);
        return err(UpdateError::io(fmt::format("Ошибка записи файла: {}", started.error())));
    }
    observe(options, SwapStep::Restarted);
    return ok();
}

UpdateError apply_update_and_restart(const fs::path& candidate, std::string_view expected_md5) {
    auto files = running_update_files();
    if (!files) return UpdateError::exe_path_unknown();
    auto swapped = swap_and_restart(*files, candidate, expected_md5);
    if (!swapped) return std::move(swapped).error();
    updater_log().info("The new launcher runs; this one ends");
    std::fflush(nullptr);
    // Not std::exit: the runtime's threads still run, and static objects must not be destroyed under them.
    platform::exit_now(0);
}

}  // namespace qm::updater
