#include "platform/game_process.hpp"

#include "platform/posix/child_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace qm::platform {

struct GameProcess::State {
    pid_t pid = -1;
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool done = false;                // the game has ended and been reaped (or waiting for it failed)
    std::optional<ProcessExit> exit;  // how it ended, when the wait succeeded
    std::string wait_error;
    OutputPipe out;
    OutputPipe err;
};

namespace {

using posix::close_fd;
using posix::exit_of;
using posix::pointers;
using posix::system_text;

// The games of this process that have not been reaped yet, by process id. Never destroyed: a game's waiting
// thread may still reap it while the process exits.
std::mutex& registry_mutex_of() {
    static std::mutex& mutex = *new std::mutex();
    return mutex;
}
std::map<long, std::weak_ptr<GameProcess::State>>& registry() {
    static auto& games = *new std::map<long, std::weak_ptr<GameProcess::State>>();
    return games;
}

// Marks every descriptor from `first` on close-on-exec. Runs between fork and exec: async-signal-safe only.
void cloexec_from(int first, int fallback_limit) {
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    for (int fd = first; fd < fallback_limit; ++fd) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

void close_from(int first, int fallback_limit) {
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0) == 0) return;
    for (int fd = first; fd < fallback_limit; ++fd) ::close(fd);
}

[[noreturn]] void report_and_exit(int status_fd, int code) {
    ssize_t ignored = ::write(status_fd, &code, sizeof code);
    (void)ignored;
    ::_exit(127);
}

// Every signal back to its default handling and none blocked. Runs between fork and exec.
void reset_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Everything the game's child needs after fork, prepared before it (nothing may be allocated there).
struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* cwd;
    pid_t parent;
    int out_w, err_w, status_w;
    int fd_limit;
};

[[noreturn]] void run_game_child(const ChildPlan& p) {
    ::setpgid(0, 0);
    // The kernel kills the game when the thread that forked it ends, i.e. when the launcher dies.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != p.parent) ::_exit(127);  // the launcher died before the line above
    // Ignored signals (the launcher ignores SIGPIPE) and blocked ones would otherwise pass into the game.
    reset_signals();
    if (::dup2(p.out_w, STDOUT_FILENO) < 0 || ::dup2(p.err_w, STDERR_FILENO) < 0) report_and_exit(p.status_w, errno);
    if (::chdir(p.cwd) != 0) report_and_exit(p.status_w, errno);
    // Nothing else of ours survives the exec (the status pipe closes there too, which tells the launcher that
    // the exec succeeded).
    cloexec_from(3, p.fd_limit);
    ::execve(p.program, p.argv, p.envp);
    report_and_exit(p.status_w, errno);
}

// The guardian: a process of its own session that holds the reading end of a pipe whose only writer is the
// launcher. The end of the pipe means the launcher closed it (the game ended) or died; either way the group goes.
[[noreturn]] void run_guardian(int guard_r, pid_t group, int fd_limit) {
    ::setsid();
    int g = ::fcntl(guard_r, F_DUPFD, 10);
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
    }
    if (g >= 0) ::dup2(g, 3);
    close_from(4, fd_limit);
    reset_signals();
    char c;
    while (g >= 0) {
        ssize_t n = ::read(3, &c, 1);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break;
    }
    ::kill(-group, SIGKILL);
    ::_exit(0);
}

void reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

using StartResult = Result<std::shared_ptr<GameProcess::State>, std::string>;

// The body of the keeper thread: it forks the game (so that the game's parent-death signal is tied to a thread
// that lives as long as the game), reports the start, then waits for the end, kills what is left of the group
// and reaps the game.
void keep_game(const GameProcessOptions& o, std::promise<StartResult>& started) {
    auto argv_strings = std::vector<std::string>{o.program.string()};
    argv_strings.insert(argv_strings.end(), o.args.begin(), o.args.end());
    auto env_strings = posix::child_environment({}, o.set_env);
    auto argv = pointers(argv_strings);
    auto envp = pointers(env_strings);
    const std::string program = o.program.string();
    const std::string cwd = o.cwd.string();
    rlimit limit{};
    int fd_limit = 4096;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        fd_limit = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));

    int out[2] = {-1, -1}, errp[2] = {-1, -1}, status[2] = {-1, -1}, guard[2] = {-1, -1};
    auto close_all = [&] {
        for (int* fd : {&out[0], &out[1], &errp[0], &errp[1], &status[0], &status[1], &guard[0], &guard[1]})
            close_fd(*fd);
    };
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(errp, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0 ||
        ::pipe2(guard, O_CLOEXEC) != 0) {
        int code = errno;
        close_all();
        started.set_value(err(system_text(code)));
        return;
    }

    ChildPlan plan{program.c_str(), argv.data(), envp.data(), cwd.c_str(), ::getpid(), out[1], errp[1], status[1],
                   fd_limit};
    pid_t pid = ::fork();
    if (pid < 0) {
        int code = errno;
        close_all();
        started.set_value(err(system_text(code)));
        return;
    }
    if (pid == 0) run_game_child(plan);
    // Also from here, in case the child has not got that far yet: the guardian and `stop` address the group.
    ::setpgid(pid, pid);
    close_fd(out[1]);
    close_fd(errp[1]);
    close_fd(status[1]);

    // Without a guardian the game still dies with the launcher (parent-death signal), only what it started
    // would not: the start goes on, as the game would on Windows without its job object.
    pid_t guardian = ::fork();
    if (guardian == 0) run_guardian(guard[0], pid, fd_limit);
    close_fd(guard[0]);

    int exec_error = 0;
    ssize_t n;
    do {
        n = ::read(status[0], &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    close_fd(status[0]);
    if (n == static_cast<ssize_t>(sizeof exec_error)) {
        close_fd(guard[1]);
        if (guardian > 0) reap(guardian);
        reap(pid);
        close_all();
        started.set_value(err(system_text(exec_error)));
        return;
    }

    auto state = std::make_shared<GameProcess::State>();
    state->pid = pid;
    state->out = OutputPipe(std::exchange(out[0], -1));
    state->err = OutputPipe(std::exchange(errp[0], -1));
    {
        std::lock_guard lock(registry_mutex_of());
        registry()[pid] = state;
    }
    started.set_value(state);

    // Wait for the end without reaping: while the game is a zombie its id (and its group's) stays ours, so
    // neither the kill of the rest of the group nor a concurrent `stop` can reach a recycled id.
    siginfo_t info{};
    int wait_error = 0;
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
        if (errno == EINTR) continue;
        wait_error = errno;
        break;
    }
    ::kill(-pid, SIGKILL);  // whatever the game started and left behind
    close_fd(guard[1]);
    if (guardian > 0) reap(guardian);
    {
        std::lock_guard lock(state->mutex);
        int st = 0;
        pid_t r = -1;
        if (wait_error == 0) {
            do {
                r = ::waitpid(pid, &st, 0);
            } while (r < 0 && errno == EINTR);
            if (r < 0) wait_error = errno;
        }
        if (wait_error == 0) {
            state->exit = exit_of(st);
        } else {
            state->wait_error = system_text(wait_error);
        }
        state->done = true;
    }
    state->ended.notify_all();
    std::lock_guard lock(registry_mutex_of());
    auto it = registry().find(pid);
    if (it != registry().end() && it->second.lock() == state) registry().erase(it);
}

}  // namespace

Result<GameProcess, std::string> GameProcess::start(const GameProcessOptions& options) {
    std::promise<StartResult> started;
    auto result = started.get_future();
    try {
        // The thread owns the promise, so the shared state outlives the moment it is set.
        std::thread([options, promise = std::move(started)]() mutable { keep_game(options, promise); }).detach();
    } catch (const std::system_error& e) {
        return err(std::string(e.what()));
    }
    auto state = result.get();
    if (!state) return err(std::move(state).error());
    return GameProcess(std::move(*state));
}

long GameProcess::id() const { return static_cast<long>(state_->pid); }

OutputPipe GameProcess::take_stdout() {
    std::lock_guard lock(state_->mutex);
    return std::move(state_->out);
}

OutputPipe GameProcess::take_stderr() {
    std::lock_guard lock(state_->mutex);
    return std::move(state_->err);
}

Result<ProcessExit, std::string> GameProcess::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [&] { return state_->done; });
    if (state_->exit) return *state_->exit;
    return err(state_->wait_error);
}

void GameProcess::stop() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->done) ::kill(-state_->pid, SIGKILL);
}

bool stop_game_process(long pid) {
    std::shared_ptr<GameProcess::State> state;
    {
        std::lock_guard lock(registry_mutex_of());
        auto it = registry().find(pid);
        if (it != registry().end()) state = it->second.lock();
    }
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    if (state->done) return false;
    ::kill(-state->pid, SIGKILL);
    return true;
}

}  // namespace qm::platform
