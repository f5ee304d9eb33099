/*
 * Starts child processes with posix_spawn, captures their output through pipes on request, and
 * waits for, polls or signals them. The handles of one child share a State whose mutex guards the
 * exit result and the pipe ends. Reaping happens under that mutex and fills in the result, which
 * then keeps later signals away from an id the system may have given to another process. A caller
 * that captures output has to drain it before or while it waits, because a child that fills an
 * unread pipe blocks and doesn't end.
 */
#include "platform/process.hpp"

#include "platform/posix/child_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>

namespace qm::platform {
namespace {

using posix::close_fd;
using posix::exit_of;
using posix::pointers;
using posix::system_text;

std::vector<std::string> child_environment(const ProcessOptions& o) {
    return posix::child_environment(o.remove_env, o.set_env);
}

}  // namespace

// The descriptor held so far is closed first, so assigning an empty pipe is a way to close this
// one. The self-check keeps the pipe from closing its own descriptor.
OutputPipe& OutputPipe::operator=(OutputPipe&& o) noexcept {
    if (this != &o) {
        close_fd(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

OutputPipe::~OutputPipe() { close_fd(fd_); }

Result<std::size_t, std::string> OutputPipe::read(char* buffer, std::size_t size) {
    // A pipe that was not captured or is already closed reads as ended, not as an error.
    if (fd_ < 0) return std::size_t{0};
    while (true) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return err(system_text(errno));
    }
}

struct ChildProcess::State {
    pid_t pid = -1;
    // Whether the child leads its own process group, in which case signals go to the whole group.
    bool group = false;
    std::mutex mutex;
    std::optional<ProcessExit> exit;  // set once reaped
    OutputPipe out;
    OutputPipe err;
};

Result<ChildProcess, std::string> ChildProcess::spawn(const ProcessOptions& o) {
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_fd(*fd);
    };
    if ((o.capture_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
        (o.capture_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
        // The text is taken before close_all, as closing may change errno. The first pipe may
        // already be open when the second fails.
        auto text = system_text(errno);
        close_all();
        return err(text);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    // dup2 onto 1 and 2 drops close-on-exec there; the originals close at exec.
    if (o.capture_stdout) ::posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    if (o.capture_stderr) ::posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    if (o.empty_stdin) ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing else of ours reaches the child: the log file, downloads in progress and the game's console log
    // are not all close-on-exec, and a browser started through the opener may outlive us.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string cwd = o.cwd ? o.cwd->string() : std::string();
    if (o.cwd) ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    // The child starts with no blocked signals and default dispositions (we ignore SIGPIPE ourselves).
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    if (o.own_process_group) {
        // Group 0 means a new group whose id is the child's own pid, which is why `kill` and
        // `terminate` can address it as -pid.
        flags |= POSIX_SPAWN_SETPGROUP;
        ::posix_spawnattr_setpgroup(&attr, 0);
    }
    ::posix_spawnattr_setflags(&attr, flags);

    std::vector<std::string> argv_strings;
    argv_strings.push_back(o.program.string());
    argv_strings.insert(argv_strings.end(), o.args.begin(), o.args.end());
    auto env_strings = child_environment(o);
    // These arrays point into the string vectors, which must stay alive and unchanged until the
    // spawn returns.
    auto argv = pointers(argv_strings);
    auto envp = pointers(env_strings);

    pid_t pid = -1;
    // The program is taken as a path, with no search on PATH. Failure comes back as the return
    // value, not in errno, hence rc below.
    int rc = ::posix_spawn(&pid, argv_strings.front().c_str(), &actions, &attr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    // The parent must drop its copies of the writing ends: while one is open, a reader would never
    // see the end of the output.
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    if (rc != 0) {
        close_all();
        return err(system_text(rc));
    }

    auto state = std::make_shared<State>();
    state->pid = pid;
    state->group = o.own_process_group;
    state->out = OutputPipe(std::exchange(out_pipe[0], -1));
    state->err = OutputPipe(std::exchange(err_pipe[0], -1));
    return ChildProcess(std::move(state));
}

long ChildProcess::id() const { return static_cast<long>(state_->pid); }

OutputPipe ChildProcess::take_stdout() {
    std::lock_guard lock(state_->mutex);
    return std::move(state_->out);
}

OutputPipe ChildProcess::take_stderr() {
    std::lock_guard lock(state_->mutex);
    return std::move(state_->err);
}

Result<ProcessExit, std::string> ChildProcess::wait() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->exit) return *state_->exit;
    }
    // Wait for the end without reaping, so that the id stays ours (a zombie) until the reap below, which runs
    // under the lock that `kill` takes: a kill can never reach a recycled id.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno == EINTR) continue;
        int code = errno;
        std::lock_guard lock(state_->mutex);
        // The id is gone by then, so waitid fails although the result is known.
        if (state_->exit) return *state_->exit;  // another waiter reaped it meanwhile
        return err(system_text(code));
    }
    std::lock_guard lock(state_->mutex);
    // Several threads can get past waitid for the same child; the first to take the lock reaps it
    // and the others return the stored result.
    if (state_->exit) return *state_->exit;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(state_->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return err(system_text(errno));
    state_->exit = exit_of(status);
    return *state_->exit;
}

// Never blocks on the child: an empty result means it is still running or could not be waited for.
// Once it has reaped the child, `wait` returns the same stored result.
std::optional<ProcessExit> ChildProcess::try_wait() {
    std::lock_guard lock(state_->mutex);
    if (state_->exit) return state_->exit;
    int status = 0;
    pid_t r = ::waitpid(state_->pid, &status, WNOHANG);
    if (r != state_->pid) return std::nullopt;
    state_->exit = exit_of(status);
    return state_->exit;
}

void ChildProcess::kill() {
    std::lock_guard lock(state_->mutex);
    // After the reap the id may belong to a stranger. Until then a child that has ended is a
    // zombie, and the signal does no harm.
    if (state_->exit) return;
    ::kill(state_->group ? -state_->pid : state_->pid, SIGKILL);
}

// Unlike SIGKILL, SIGTERM can be handled or ignored by the child, so it may run on after this
// call.
void ChildProcess::terminate() {
    std::lock_guard lock(state_->mutex);
    if (state_->exit) return;
    ::kill(state_->group ? -state_->pid : state_->pid, SIGTERM);
}

// Drains both pipes together. Reading one to its end first could deadlock: the child might block
// on the other, full pipe and never close the first.
Result<std::pair<std::string, std::string>, std::string> read_to_end(OutputPipe& out, OutputPipe& err) {
    std::string texts[2];
    OutputPipe* pipes[2] = {&out, &err};
    char buffer[8192];
    while (pipes[0]->is_open() || pipes[1]->is_open()) {
        pollfd fds[2];
        nfds_t n = 0;
        int which[2];
        for (int i = 0; i < 2; ++i) {
            if (!pipes[i]->is_open()) continue;
            fds[n] = {pipes[i]->native(), POLLIN, 0};
            // Closed pipes are left out of the poll set, so `which` maps a slot back to its
            // stream: with only stderr open, slot 0 stands for index 1.
            which[n++] = i;
        }
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            // The parameter `err` hides the function of that name, hence the qualified call.
            return qm::err(system_text(errno));
        }
        for (nfds_t k = 0; k < n; ++k) {
            // Any event leads to a read, not just POLLIN: a hang-up without data shows up as
            // POLLHUP alone, and the read then returns 0.
            if (fds[k].revents == 0) continue;
            auto got = pipes[which[k]]->read(buffer, sizeof buffer);
            if (!got) return qm::err(got.error());
            if (*got == 0) {
                *pipes[which[k]] = OutputPipe();
            } else {
                texts[which[k]].append(buffer, *got);
            }
        }
    }
    return std::pair{std::move(texts[0]), std::move(texts[1])};
}

}  // namespace qm::platform
