// Child processes started without a shell: the program with its arguments, an edited copy of our environment,
// a working folder, and standard output and error either inherited or captured through pipes. The child can
// lead a process group of its own, so that ending it also ends whatever it started.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace qm::platform {

struct ProcessOptions {
    std::filesystem::path program;  // run as given: no search of PATH, no shell
    std::vector<std::string> args;  // the arguments after the program name
    // Our environment with these variables removed, then these set (a set wins over a removal of the same name).
    std::vector<std::string> remove_env;
    std::vector<std::pair<std::string, std::string>> set_env;
    std::optional<std::filesystem::path> cwd;  // none: ours
    bool capture_stdout = false;  // false: the child writes to our standard output
    bool capture_stderr = false;
    // The child reads an empty standard input (end of file at once) instead of ours.
    bool empty_stdin = false;
    // The child leads a new process group and `ChildProcess::kill` ends the whole group.
    bool own_process_group = false;
};

// How a child ended: its exit status, or the signal that ended it.
struct ProcessExit {
    int code = -1;   // the exit status (0..255); -1 when a signal ended it
    int signal = 0;  // the ending signal; 0 when it exited

    bool success() const { return signal == 0 && code == 0; }
    bool operator==(const ProcessExit&) const = default;
};

// The reading end of a child's output pipe; closed when dropped.
class OutputPipe {
public:
    OutputPipe() = default;
    explicit OutputPipe(int fd) : fd_(fd) {}
    OutputPipe(OutputPipe&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    OutputPipe& operator=(OutputPipe&& o) noexcept;
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;
    ~OutputPipe();

    bool is_open() const { return fd_ >= 0; }
    int native() const { return fd_; }
    // Waits for bytes and reads at most `size` of them; 0 at the end of the output. The error is the system's text.
    Result<std::size_t, std::string> read(char* buffer, std::size_t size);

private:
    int fd_ = -1;
};

// A started child. Copies are handles to the same child, so one thread may wait for it while another kills it.
// Dropping the last handle neither ends nor reaps the child: wait for it first.
class ChildProcess {
public:
    // Starts the program. The error is the system's text (the program missing, not executable, ...).
    static Result<ChildProcess, std::string> spawn(const ProcessOptions& options);

    long id() const;
    // The captured pipes, each handed out once (an empty pipe afterwards, or when it was not captured).
    OutputPipe take_stdout();
    OutputPipe take_stderr();

    // Blocks until the child has ended, then reaps it; every later call answers the same exit.
    Result<ProcessExit, std::string> wait();
    // The exit once the child has ended (reaping it), nothing while it runs.
    std::optional<ProcessExit> try_wait();
    // Sends the kill signal to the child (its group, when it leads one) unless it has already been reaped, so the
    // signal can never reach another process that got its id.
    void kill();
    // Asks the child (its group, when it leads one) to end, as a termination signal from the system does, with the
    // same guard as `kill`.
    void terminate();

    struct State;

private:
    explicit ChildProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Reads both pipes to their end at the same time, so that a child blocked on a full pipe cannot stall the other;
// gives (standard output, standard error). A pipe that is not open counts as empty.
Result<std::pair<std::string, std::string>, std::string> read_to_end(OutputPipe& out, OutputPipe& err);

}  // namespace qm::platform
