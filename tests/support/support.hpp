// Helpers of the tests: a temporary folder removed at the end, child processes with captured output,
// free loopback ports and small file helpers.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& p) const { return path_ / p; }

private:
    fs::path path_;
};

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, std::string_view bytes);  // creates the parent folders

// Whether nobody but the user may open the file or folder: mode 0600 for a file and 0700 for a folder here; on
// Windows an access list that lets in the user alone (Wine adds the system account, which counts as the user's).
bool users_alone(const fs::path& path);
// Opens the file to others, as an earlier version left it: group and others may read it here; on Windows it
// is written afresh with the folder's default access list.
void open_to_everyone(const fs::path& path);

// Golden files: a test always compares with the committed golden, and leaves what it produced at
// actual_of(golden), the same path below <build>/golden-actual (its folder made). Only scripts/refresh-goldens
// copies those over the goldens; no test run ever writes one.
fs::path actual_of(const fs::path& golden);

// A child process started without a shell; its standard output and error go to files that can be read while
// it runs. The destructor kills it (SIGKILL) when it still runs. It never outlives the test process: however
// that ends (a crash, a time-out's SIGKILL), the kernel sends the child `death_signal`. What the child starts
// and leaves behind is ended by `end_strays` (the tests' main does that after every test).
class Process {
public:
    struct Options {
        std::vector<std::string> args;                       // args[0] is the program (PATH is searched)
        std::map<std::string, std::optional<std::string>> env;  // set (value) or removed (nullopt) on top of ours
        std::optional<fs::path> cwd;
        bool new_process_group = false;
        // SIGKILL, or SIGTERM for a program that must clean up as it ends (Xvfb's lock file, nginx's workers).
        int death_signal = 9;
        // A Linux peer of the tests (a server script, the object store). On Linux that changes nothing; a test
        // program under Wine has it started on the Linux side (see support_win32.cpp), so its arguments, its
        // environment and its folder name files by their Linux paths (peer_path).
        bool peer = false;
    };
    explicit Process(Options options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const { return pid_; }
    bool running();
    // Waits for the exit; the exit code (128 + signal for a signal), or nothing on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void kill(int signal = 9);
    std::string out() const;
    std::string err() const;
    // Waits until standard output (or error) contains the text.
    bool wait_for_output(const std::string& needle, std::chrono::milliseconds timeout, bool stderr_too = true);

private:
    int pid_ = -1;
    std::optional<int> status_;
    TempDir dir_;
    bool peer_ = false;  // under Wine: started by the peer host, pid_ is its number there
};

// Processes that a test's programs leave behind: a launcher restarts itself in a process group of its own and
// ends, and the restarted one's parent is gone. With this process a subreaper, the kernel hands such an
// orphan to it instead of to init, so that it is a child here that no `Process` owns: a stray.
void become_subreaper();
// The children of this process that no `Process` owns, live or ended (not yet reaped).
std::vector<int> strays();
// Kills (SIGKILL) and reaps every stray but those of `kept`, and the strays that they leave in turn; what was
// still running, as "<pid> <command line>".
std::vector<std::string> end_strays(const std::vector<int>& kept = {});

// A file's name as a Linux peer of the tests names it: the path itself on Linux; under Wine the Linux path of
// the file that the Windows path reaches.
std::string peer_path(const fs::path& p);

// Runs a command to its end; the exit code and standard output.
struct RunResult {
    int code;
    std::string out;
    std::string err;
};
RunResult run(const std::vector<std::string>& args, std::chrono::milliseconds timeout = std::chrono::seconds(120));

#ifdef _WIN32
// Whether the process of that id has ended (or is gone).
bool process_ended(unsigned long id);
#endif

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();

// Polls the predicate until it is true or the time is up. The time is a failure guard, not a wait: a loaded
// machine may take ten times as long as a quiet one.
template <class F>
bool eventually(F&& pred, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

}  // namespace qm::test
