/*
 * Turns a launch context into a running Java process and hands its supervision to detached
 * threads, so the call returns while the game runs. The output readers and the exit waiter share
 * one run state through a shared pointer, which lives until the last of them lets go. The exit
 * report travels through a channel whose receiver goes back to the caller together with the
 * process id.
 */
#include "runner/process_start.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "platform/game_process.hpp"
#include "platform/platform.hpp"
#include "runner/command_line.hpp"

namespace qm::runner {

namespace fs = std::filesystem;

namespace {

const log::Logger logger{"quillmarsh_launcher::runner"};

// The game finds the runtime's own tools first.
std::vector<std::pair<std::string, std::string>> game_environment(const fs::path& java_path) {
    // A bare program name such as "java" has no parent folder, and PATH is then left as inherited.
    // "/opt/jre/bin/java" with PATH "/usr/bin" gives "/opt/jre/bin:/usr/bin" where the separator
    // is a colon.
    const fs::path java_dir = java_path.parent_path();
    if (java_dir.empty()) return {};
    auto path = platform::env("PATH").value_or("");
    return {{"PATH", fmt::format("{}{}{}", paths::to_utf8(java_dir), platform::path_list_separator(), path)}};
}

std::unique_ptr<std::ofstream> open_console_log(const fs::path& game_dir) {
    // The error of the folder creation is not looked at, because a missing folder also makes the
    // open below fail. The null result lets the game start go on without a log file.
    std::error_code ec;
    fs::create_directories(game_dir / "logs", ec);
    auto file = std::make_unique<std::ofstream>(game_dir / "logs" / "console.log",
                                                std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file->is_open()) return nullptr;
    return file;
}

}  // namespace

Result<SpawnedGame, std::string> spawn_minecraft_process(const LaunchContext& context,
                                                         std::optional<GameLineSender> lines) {
    CommandLine command = build_command_line(context);
    platform::GameProcessOptions options;
    options.program = command.java_path;
    // Only the arguments are moved out: `java_path` and `main_class` of the command are still read
    // further down.
    options.args = std::move(command.arguments);
    options.set_env = game_environment(command.java_path);
    options.cwd = context.game_dir;

    logger.info(fmt::format("Запуск Minecraft: {} ({})", paths::to_utf8(command.java_path), command.main_class));
    auto started = platform::GameProcess::start(options);
    if (!started) return err(std::move(started).error());
    platform::GameProcess game = std::move(*started);
    const auto pid = static_cast<std::uint32_t>(game.id());
    logger.info(fmt::format("Процесс Minecraft (PID: {}) привязан к JobObject лаунчера", pid));

    auto [exit_sender, exit_receiver] = Channel<ProcessExitInfo>::make(1);
    // Opening truncates the log of the previous run, so this has to stay behind the check that the
    // process started.
    auto state = std::make_shared<GameRunState>(open_console_log(context.game_dir), std::move(lines));
    try {
        // Announced here and not inside the new thread, so that the state knows of both readers
        // before the waiter can run.
        state->reader_started();
        std::thread(read_game_output, game.take_stdout(), OutputStream::Stdout, state).detach();
        state->reader_started();
        std::thread(read_game_output, game.take_stderr(), OutputStream::Stderr, state).detach();
        std::thread(wait_for_game_exit, game, state, std::move(exit_sender), kReaderDrainLimit, kReaderGraceAfterReport)
            .detach();
    } catch (const std::system_error& e) {
        // A game nobody watches would run on untracked: end it and report the start as failed.
        game.stop();
        (void)game.wait();
        return err(std::string(e.what()));
    }
    return SpawnedGame{pid, std::move(exit_receiver)};
}

bool stop_minecraft_process(std::uint32_t pid) { return platform::stop_game_process(static_cast<long>(pid)); }

}  // namespace qm::runner
