#include "entry/process_entry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/runtime/notice.hpp"
#include "common/log.hpp"
#include "common/version.hpp"
#include "entry/logging.hpp"
#include "entry/panic.hpp"
#include "main/data_dir.hpp"
#include "platform/platform.hpp"
#include "platform/private_file.hpp"
#include "platform/signals.hpp"
#include "platform/single_instance.hpp"
#include "updater/healthcheck.hpp"
#include "updater/files.hpp"
#include "updater/recovery.hpp"

namespace qm::entry {

namespace {

namespace fs = std::filesystem;

const log::Logger start_log{"quillmarsh_launcher"};

void write_stderr_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The guard, tried `attempts` times 100 ms apart; on failure the notice for standard error, and whether another
// instance holds the guard (else it could not be made at all, and no instance runs that could be woken).
struct LockOutcome {
    std::optional<platform::InstanceLock> lock;
    std::string notice;
    bool held_elsewhere = false;
};

LockOutcome take_single_instance_lock(int attempts) {
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto lock = platform::acquire_instance_lock();
        if (lock) return {std::move(lock).value(), {}};
        if (lock.error().kind == platform::InstanceLockErrorKind::Unavailable)
            return {std::nullopt, "Failed to create single-instance mutex\n" + lock.error().detail};
        if (attempt < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {std::nullopt, "Экземпляр QuillMarsh Launcher уже запущен!", true};
}

}  // namespace

Application launcher_application() {
    return {.run = [](app::StartUp start) { return app::run(std::move(start)); }, .notify_already_running = app::show_notice};
}

void restore_existing_instance_windows(const Application& application) {
    if (platform::request_wake_up()) return;
    constexpr std::string_view notice =
        "Лаунчер QuillMarsh уже запущен на вашем компьютере!\nПожалуйста, разверните уже открытое окно.";
    write_stderr_line(notice);
    if (application.notify_already_running) application.notify_already_running(notice);
}

int launcher_main(int argc, char** argv, const Application& application) {
    // Read before anything can rename the executable: once a swap has replaced it, the system no longer knows
    // which file this process was started from.
    (void)updater::running_executable();
    const std::vector<std::string> args(argv, argv + argc);
    auto has = [&](std::string_view option) { return std::find(args.begin(), args.end(), option) != args.end(); };

    if (has("--healthcheck")) {
        const auto answer = updater::healthcheck_answer();
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        std::fflush(stdout);
        return 0;
    }
    platform::ignore_broken_pipe();

    const bool updated = has("--updated");
    if (updated) {
        updater::commit_update_success();
        // The Windows build refreshes the shell's icons for the new executable here; desktops here need nothing.
    }
    // A restart after a swap or a rollback may find the process it replaces still ending.
    const int attempts = updated || has("--rolled-back") ? 50 : 1;

    auto taken = take_single_instance_lock(attempts);
    if (!taken.lock) {
        write_stderr_line(taken.notice);
        // A guard that cannot be made is an error of its own: telling the user that the launcher already runs
        // would send them looking for a window that does not exist.
        if (!taken.held_elsewhere) return 1;
        restore_existing_instance_windows(application);
        return 0;
    }
    // Only the instance that holds the guard may close a transaction: a start that hands off must not roll back
    // the running instance's swap or delete the candidate it is about to install.
    // The start-up's one close of the transaction: "--updated" committed it above; any other start rolls an
    // interrupted one back here.
    if (!updated) {
        const auto recovery = updater::recover_if_needed();
        if (recovery == updater::Recovery::Restart) {
            // This process runs the version that was just undone: the restored file takes over.
            auto started = updater::start_detached(*updater::running_executable(), "--rolled-back");
            if (started) return 0;
            write_stderr_line("Failed to start the restored launcher: " + started.error());
        }
        // A swap interrupted before the candidate moved in leaves it beside the restored executable.
        if (recovery != updater::Recovery::Nothing) updater::clean_stale_backup();
    }
    // The one look at the environment for the launcher's folders: everything below gets this record.
    app::StartUp start{.args = args, .folders = config::DataFolders::from_environment()};
    platform::on_termination_signals([requests = start.requests] { requests->request_close(); });

    // The data folder and its logs are the user's alone (they hold the client token and the player's name).
    const fs::path log_folder = start.folders.root / "logs";
    (void)platform::create_private_folders(log_folder);
    rotate_log(log_folder);
    install_panic_hook();

    const fs::path log_path = log_folder / "launcher.log";
    std::shared_ptr<SharedLogFile> log_file;
    if (auto opened = open_log_file(log_path)) {
        log_file = *opened;
    } else {
        write_stderr_line(fmt::format("Failed to open log file {}: {}", log_path.string(), opened.error()));
    }
    install_logger(choose_log_filter(platform::env(kLogFilterVariable)), log_file);
    start_log.info(fmt::format("QuillMarsh Launcher v{} started. Game dir: {}, Log file: {}", launcher_version(),
                               start.folders.root.string(), log_path.string()));

    std::optional<platform::WakeUpListener> listener;
    if (auto started = platform::WakeUpListener::start(*taken.lock, [requests = start.requests] { requests->wake_up(); })) {
        listener.emplace(std::move(started).value());
        start_log.debug("Listening for wake-ups of later starts");
    } else {
        start_log.warn("Wake-up socket unavailable; later starts cannot reach this one", {{"reason", started.error()}});
    }

    auto result = application.run(std::move(start));
    listener.reset();  // no wake-up may be answered by a process that no longer holds the guard
    taken.lock.reset();
    if (!result) {
        write_stderr_line("Error: " + result.error().text);
        return 1;
    }
    return 0;
}

}  // namespace qm::entry
