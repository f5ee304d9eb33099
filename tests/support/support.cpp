#include "support/support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/paths.hpp"

extern char** environ;

namespace qm::test {

namespace {

// The kernel sends a child its parent-death signal when the thread that forked it ends, not the process. So
// that a child started by a short-lived thread of a test lives on, every child is forked by this one thread,
// which lives as long as the process (it is never joined or destroyed).
class ForkingThread {
public:
    static ForkingThread& get() {
        static ForkingThread* const the = new ForkingThread;
        return *the;
    }
    // Runs the job on the forking thread and waits for it to end.
    void run(const std::function<void()>& job) {
        std::lock_guard one_caller(callers_);
        std::unique_lock lock(mutex_);
        job_ = &job;
        changed_.notify_all();
        changed_.wait(lock, [&] { return job_ == nullptr; });
    }

private:
    ForkingThread() { std::thread([this] { loop(); }).detach(); }
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return job_ != nullptr; });
            (*job_)();
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex callers_, mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;
};

// The children that a `Process` owns. Held while a child is forked and registered, and while strays are
// ended, so that a child just forked is never taken for a stray.
std::mutex& owned_mutex() {
    static auto* const the = new std::mutex;
    return *the;
}
std::set<int>& owned() {
    static auto* const the = new std::set<int>;
    return *the;
}

// A process's /proc/<pid>/stat: "pid (name) state ppid ..." (the name may hold spaces and parentheses).
struct ProcessStat {
    std::string name;
    std::string state;
    std::string parent;
};
std::optional<ProcessStat> process_stat(const fs::path& proc) {
    const std::string stat = read_file(proc / "stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcessStat s{.name = stat.substr(open + 1, close - open - 1)};
    std::istringstream rest(stat.substr(close + 1));
    if (!(rest >> s.state >> s.parent)) return std::nullopt;
    return s;
}

// The processes whose parent is this one.
std::vector<int> children() {
    std::vector<int> found;
    std::error_code ec;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto stat = process_stat(entry.path()); stat && stat->parent == self) found.push_back(std::stoi(name));
    }
    return found;
}

// The program as posix_spawnp finds it: a name with a slash as it is, else the first executable file of that
// name on our PATH.
std::string program_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
    }
    return {};
}

}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    auto base = fs::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto p = base / ("qm-test-" + std::to_string(rd()) + std::to_string(::getpid()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

bool users_alone(const fs::path& path) {
    const auto mode = fs::status(path).permissions() & fs::perms::all;
    return mode == (fs::is_directory(path) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

void open_to_everyone(const fs::path& path) {
    fs::permissions(path, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
}

fs::path actual_of(const fs::path& golden) {
    const fs::path actual =
        fs::path(QM_BINARY_DIR) / "golden-actual" / fs::weakly_canonical(golden).lexically_relative(fs::canonical(QM_SOURCE_DIR));
    fs::create_directories(actual.parent_path());
    return actual;
}

Process::Process(Options o) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : o.env) {
        if (v) env[k] = *v;
        else env.erase(k);
    }
    std::vector<std::string> env_strings;
    for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (auto& s : o.args) argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string program = program_path(o.args[0]);
    if (program.empty()) throw std::runtime_error("cannot start " + o.args[0] + ": " + std::strerror(ENOENT));
    const std::string out = (dir_.path() / "out").string(), err = (dir_.path() / "err").string();
    const std::string cwd = o.cwd ? o.cwd->string() : std::string();

    // Between fork and exec the child only makes system calls: the parent may have other threads.
    pid_t pid = -1;
    int failure = 0;  // errno of the first step that failed, in the parent or the child
    ForkingThread::get().run([&] {
        std::lock_guard registering(owned_mutex());
        int report[2];  // the child writes its errno here when it cannot exec; closed on a successful exec
        if (::pipe2(report, O_CLOEXEC) != 0) {
            failure = errno;
            return;
        }
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0) {
            auto fail = [&] {
                const int e = errno;
                (void)!::write(report[1], &e, sizeof e);
                ::_exit(127);
            };
            if (::prctl(PR_SET_PDEATHSIG, o.death_signal) != 0) fail();
            if (::getppid() != parent) ::_exit(127);  // the parent ended before the line above
            if (o.new_process_group && ::setpgid(0, 0) != 0) fail();
            const int in = ::open("/dev/null", O_RDONLY);
            const int to_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int to_err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || to_out < 0 || to_err < 0 || ::dup2(in, 0) < 0 || ::dup2(to_out, 1) < 0 || ::dup2(to_err, 2) < 0)
                fail();
            for (int fd : {in, to_out, to_err})
                if (fd > 2) ::close(fd);
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) fail();
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(program.c_str(), argv.data(), envp.data());
            fail();
        }
        if (pid < 0) failure = errno;
        ::close(report[1]);
        if (pid > 0) {
            int e = 0;
            ssize_t n;
            while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
            }
            if (n == static_cast<ssize_t>(sizeof e)) {
                failure = e;
                ::waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        ::close(report[0]);
        if (pid > 0) owned().insert(pid);
    });
    if (failure != 0) throw std::runtime_error("cannot start " + o.args[0] + ": " + std::strerror(failure));
    pid_ = pid;
}

Process::~Process() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
    // One that has not ended even so is left to `end_strays`.
    std::lock_guard forgotten(owned_mutex());
    owned().erase(pid_);
}

bool Process::running() {
    if (status_) return false;
    int st;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        std::lock_guard reaped(owned_mutex());
        owned().erase(pid_);
        return false;
    }
    return r == 0;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void Process::kill(int signal) {
    if (running()) ::kill(pid_, signal);
}

std::string Process::out() const { return read_file(dir_.path() / "out"); }
std::string Process::err() const { return read_file(dir_.path() / "err"); }

bool Process::wait_for_output(const std::string& needle, std::chrono::milliseconds timeout, bool stderr_too) {
    return eventually([&] { return out().find(needle) != std::string::npos ||
                                   (stderr_too && err().find(needle) != std::string::npos); },
                      timeout);
}

void become_subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::vector<int> strays() {
    std::lock_guard lock(owned_mutex());
    std::vector<int> found;
    for (int pid : children())
        if (!owned().contains(pid)) found.push_back(pid);
    return found;
}

std::vector<std::string> end_strays(const std::vector<int>& kept) {
    std::lock_guard lock(owned_mutex());
    std::vector<std::string> ended;
    // Each round ends the strays that the previous one left (their children, handed here in turn).
    for (int round = 0; round < 100; ++round) {
        std::vector<int> found;
        for (int pid : children())
            if (!owned().contains(pid) && std::find(kept.begin(), kept.end(), pid) == kept.end()) found.push_back(pid);
        if (found.empty()) break;
        for (int pid : found) {
            const fs::path proc = fs::path("/proc") / std::to_string(pid);
            // A zombie has ended by itself and is only reaped, not reported. A live one can show an empty
            // command line for a moment (between a fork and its exec, on a loaded machine): its name stands in.
            const auto stat = process_stat(proc);
            std::string command = read_file(proc / "cmdline");
            std::replace(command.begin(), command.end(), '\0', ' ');
            if (command.empty() && stat) command = "(" + stat->name + ")";
            if (!stat || stat->state != "Z") ended.push_back(std::to_string(pid) + " " + command);
            ::kill(pid, SIGKILL);
        }
        for (int pid : found)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    return ended;
}

RunResult run(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    Process p(Process::Options{args, {}, {}, false});
    auto code = p.wait(timeout);
    if (!code) {
        p.kill();
        p.wait();
        return {-1, p.out(), p.err()};
    }
    return {*code, p.out(), p.err()};
}

std::string peer_path(const fs::path& p) { return paths::to_utf8(p); }

int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace qm::test
