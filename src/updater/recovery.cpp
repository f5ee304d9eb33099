/*
 * Decides at start-up what becomes of a swap's leftovers, with the marker file as the sign that
 * one is unfinished. Recovery puts the backup back and then deletes the marker, while a commit
 * deletes the marker and gives the backup up. Both the commit and a start without a marker hand
 * backup and candidate to a detached thread, which retries their deletion. The overloads without
 * arguments look up the running executable's files and do nothing when these are unknown.
 */
#include "updater/recovery.hpp"

#include <fmt/format.h>

#include <thread>

#include "platform/durable_file.hpp"
#include "platform/platform.hpp"
#include "updater/log.hpp"

namespace qm::updater {

namespace fs = std::filesystem;

namespace {

constexpr int kCleanupPasses = 15;

// Compares the files themselves, not their names, so two hard links to one file are equal. An
// error counts as different.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

Recovery recover_if_needed() {
    auto files = running_update_files();
    if (!files) return Recovery::Nothing;
    return recover_if_needed(*files);
}

Recovery recover_if_needed(const UpdateFiles& f) {
    // A swap killed while it wrote its marker never began: the half-written file is all it left.
    (void)remove_file(marker_temporary(f));
    if (!is_present(f.marker)) {
        clean_stale_backup(f);
        return Recovery::Nothing;
    }
    updater_log().warn("Обнаружена незавершённая транзакция обновления. Выполняется откат к рабочей версии...");
    const fs::path folder = f.executable.parent_path();
    Recovery outcome = Recovery::RolledBack;
    if (is_present(f.backup)) {
        // On POSIX, renaming one hard link over another of the same file does nothing, so the
        // backup's name would stay.
        if (same_file(f.backup, f.executable)) {
            // Killed between the backup's link and the rename: the executable never changed.
            (void)remove_file(f.backup);
        } else {
            std::error_code ec;
            fs::rename(f.backup, f.executable, ec);
            if (ec) {
                updater_log().error(fmt::format("Rollback failed, kept for the next start: {}", ec.message()));
                // Leaves before the marker is deleted: without it the next start would clean the
                // backup away.
                return Recovery::Kept;
            }
            if (!platform::is_running_image(f.executable)) outcome = Recovery::Restart;
        }
    }
    (void)remove_file(f.marker);
    (void)platform::sync_folder(folder);
    return outcome;
}

void commit_update_success() {
    if (auto files = running_update_files()) commit_update_success(*files);
}

void commit_update_success(const UpdateFiles& f) {
    (void)remove_file(marker_temporary(f));
    if (is_present(f.marker)) (void)remove_file(f.marker);
    start_cleanup(f.backup, f.candidate);
}

void clean_stale_backup() {
    if (auto files = running_update_files()) clean_stale_backup(*files);
}

void clean_stale_backup(const UpdateFiles& f) {
    if (is_present(f.marker)) return;  // an unfinished transaction keeps its files
    start_cleanup(f.backup, f.candidate);
}

void start_cleanup(fs::path backup, fs::path candidate) {
    try {
        std::thread([backup = std::move(backup), candidate = std::move(candidate)] { (void)run_cleanup(backup, candidate); })
            .detach();
    } catch (const std::system_error&) {
        // No thread: the leftovers wait for the next start.
    }
}

int run_cleanup(const fs::path& backup, const fs::path& candidate, std::chrono::milliseconds pause) {
    for (int pass = 1; pass <= kCleanupPasses; ++pass) {
        const bool backup_done = !is_present(backup) || remove_file(backup);
        if (is_present(candidate) && !remove_file(candidate)) {
            std::this_thread::sleep_for(pause);
            continue;
        }
        if (backup_done) return pass;
        std::this_thread::sleep_for(pause);
    }
    // Also the result when files remain: with the default pause, 15 passes have then waited 7.5
    // seconds in total.
    return kCleanupPasses;
}

}  // namespace qm::updater
