// The game as a child process that cannot outlive the launcher. The game leads a process group of its own, so
// that whatever it starts stays with it; the group is killed when the game has ended, when it is stopped, and
// when the launcher itself dies (a small guardian process watches the launcher and kills the group then; the
// game alone also gets the kill signal from the kernel). The game inherits no file descriptor of ours besides
// standard input and its two output pipes, and starts with default signal handling.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/process.hpp"

namespace qm::platform {

struct GameProcessOptions {
    std::filesystem::path program;  // run as given: no search of PATH, no shell
    std::vector<std::string> args;  // the arguments after the program name
    // Our environment with these variables set (replacing our value of the same name).
    std::vector<std::pair<std::string, std::string>> set_env;
    std::filesystem::path cwd;  // the working folder
};

// A started game. Copies are handles to the same game, so one thread may wait for it while another stops it.
class GameProcess {
public:
    // Starts the game with standard input inherited and standard output and error piped. The error is the
    // system's text (the program missing, not executable, a bad working folder, ...). Returns once the program
    // runs (or has failed to start).
    static Result<GameProcess, std::string> start(const GameProcessOptions& options);

    long id() const;
    // The output pipes, each handed out once (an empty pipe afterwards).
    OutputPipe take_stdout();
    OutputPipe take_stderr();

    // Blocks until the game has ended and every process left in its group has been killed; every later call
    // answers the same. The error is the system's text when the game could not be waited for.
    Result<ProcessExit, std::string> wait() const;
    // Kills the game's whole group unless the game has already been reaped (so the signal can never reach a
    // process that got a recycled id).
    void stop() const;

    struct State;

private:
    explicit GameProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Stops the running game with that process id, when it is one of ours that has not ended yet; false otherwise
// (then nothing is signalled).
bool stop_game_process(long pid);

}  // namespace qm::platform
