// The start of the game: the Java command line for the launch context, the Java process in the build folder
// with its output piped, tied to the launcher so that it cannot outlive it, and the three threads that watch
// it (two output readers and the exit waiter).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/channel.hpp"
#include "common/result.hpp"
#include "runner/game_output.hpp"
#include "runner/launch_context.hpp"
#include "runner/launch_records.hpp"

namespace qm::runner {

// A started game: its process id and the one-shot channel that carries its exit report.
struct SpawnedGame {
    std::uint32_t pid = 0;
    Channel<ProcessExitInfo>::Receiver exit;
};

// Builds the command line and starts the game. On success "logs/console.log" of the build folder holds this
// run's output from now on; on failure (the operating system's text) nothing of an earlier run is touched and
// the line sender is dropped. Blocks for the command-line assembly and the start.
Result<SpawnedGame, std::string> spawn_minecraft_process(const LaunchContext& context,
                                                         std::optional<GameLineSender> lines);

// Ends a game started by `spawn_minecraft_process` and everything it started; false when no such game runs.
bool stop_minecraft_process(std::uint32_t pid);

}  // namespace qm::runner
