// The helper program of the Win32 platform tests, one mode per run:
//   lock           takes the single-instance guard; prints "acquired", "held elsewhere" or "unavailable", and
//                  when acquired keeps it until killed
//   listen         takes the guard and answers wake-ups; prints "listening", then "woken" for each
//   wake           asks the running instance to show itself; prints "answered" or "no answer"
//   game <exe>     starts <exe> "sleep" as the game; prints "game <pid>", then waits for it
//   spawn <exe>    starts <exe> "sleep" as a plain child (no group, no job of its own); prints "child <pid>", then
//                  sleeps until killed
//   sleep          prints "sleeping" and sleeps until killed
//   pid            prints its own process id as the platform tells it
//   exit-now       with an exit handler and a static object that would print as the process exits, and a thread
//                  that never ends, prints "exiting" and ends with platform::exit_now(7)
//   broken-pipe    ignores broken pipes, prints "writing", then writes to standard output until a write fails
//                  (its reader has closed the pipe); reports on standard error how that write and a flush of the
//                  C runtime's stdout went, and exits with 0
//   close-request  installs the termination-signal handler, prints "waiting"; on a request prints
//                  "close requested" and exits with 5
//   ctrl-c <pid>   attaches to the console of process <pid> and sends Ctrl+C to every program of it (letting it
//                  pass itself); prints "sent", or why not
//   bytes <hex>... prints each argument's bytes as one line
//   args <arg>...  prints each argument as one line
//   env <name>     prints the variable's value, or "<unset>"
//   self <file>    waits for <file> to exist, then prints the executable's path ("unknown" when it is not known)
//                  and whether the start-up path is still the running image ("running image" or "another file")
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/paths.hpp"
#include "platform/game_process.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"
#include "platform/single_instance.hpp"

namespace {

void say(const std::string& line, std::FILE* to = stdout) {
    std::fwrite(line.data(), 1, line.size(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

[[noreturn]] void sleep_forever() {
    for (;;) ::Sleep(INFINITE);
}

// The arguments in UTF-8, from the system's UTF-16 command line.
std::vector<std::string> arguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(qm::paths::to_utf8(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return args;
}

int from_hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// What an orderly exit would run and wait for: the destruction of a static object that joins a thread that never
// ends. Were it destroyed, it would print, then hang.
struct Worker {
    std::thread thread;
    ~Worker() {
        say("static object destroyed");
        if (thread.joinable()) thread.join();
    }
};

BOOL WINAPI let_pass(DWORD) { return TRUE; }

}  // namespace

int main() {
    using namespace qm;
    // Lines end in "\n" alone, and the bytes of "bytes" reach the reader unchanged.
    ::_setmode(_fileno(stdout), _O_BINARY);
    ::_setmode(_fileno(stderr), _O_BINARY);
    const auto args = arguments();
    const std::string mode = args.size() > 1 ? args[1] : "";
    if (mode == "lock") {
        auto lock = platform::acquire_instance_lock();
        if (!lock) {
            say(lock.error().kind == platform::InstanceLockErrorKind::AlreadyHeld ? "held elsewhere" : "unavailable");
            return 0;
        }
        say("acquired");
        sleep_forever();
    }
    if (mode == "listen") {
        auto lock = platform::acquire_instance_lock();
        if (!lock) return 2;
        auto listener = platform::WakeUpListener::start(*lock, [] { say("woken"); });
        if (!listener) {
            say("no listener: " + listener.error());
            return 3;
        }
        say("listening");
        sleep_forever();
    }
    if (mode == "wake") {
        say(platform::request_wake_up() ? "answered" : "no answer");
        return 0;
    }
    if (mode == "game" && args.size() > 2) {
        auto game = platform::GameProcess::start(
            {.program = paths::from_utf8(args[2]), .args = {"sleep"}, .cwd = std::filesystem::current_path()});
        if (!game) {
            say("no game: " + game.error());
            return 2;
        }
        say("game " + std::to_string(game->id()));
        (void)game->wait();
        return 0;
    }
    if (mode == "spawn" && args.size() > 2) {
        auto child = platform::ChildProcess::spawn(
            {.program = paths::from_utf8(args[2]), .args = {"sleep"}, .capture_stdout = true});
        if (!child) {
            say("no child: " + child.error());
            return 2;
        }
        say("child " + std::to_string(child->id()));
        sleep_forever();
    }
    if (mode == "sleep") {
        say("sleeping");
        sleep_forever();
    }
    if (mode == "pid") {
        say(std::to_string(platform::process_id()));
        return 0;
    }
    if (mode == "exit-now") {
        static Worker worker;
        std::atexit([] { say("exit handler ran"); });
        std::promise<void> running;
        auto started = running.get_future();
        worker.thread = std::thread([&running] {
            running.set_value();
            sleep_forever();
        });
        started.wait();
        say("exiting");
        platform::exit_now(7);
    }
    if (mode == "broken-pipe") {
        platform::ignore_broken_pipe();
        say("writing");
        // The reader closes its end once it has read that line; a byte every 10 ms cannot fill the pipe before.
        const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD error = 0;
        for (;;) {
            DWORD written = 0;
            if (!::WriteFile(out, "x", 1, &written, nullptr)) {
                error = ::GetLastError();
                break;
            }
            ::Sleep(10);
        }
        std::fputs("y\n", stdout);
        const bool flushed = std::fflush(stdout) == 0;
        say("write failed with " + std::to_string(error) + (flushed ? ", flush succeeded" : ", flush failed"), stderr);
        return 0;
    }
    if (mode == "ctrl-c" && args.size() > 2) {
        // Attached to that console, this program gets the event as well.
        ::SetConsoleCtrlHandler(let_pass, TRUE);
        ::FreeConsole();
        if (!::AttachConsole(static_cast<DWORD>(std::stoul(args[2])))) {
            say("no console: " + std::to_string(::GetLastError()));
            return 2;
        }
        if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            say("not sent: " + std::to_string(::GetLastError()));
            return 3;
        }
        say("sent");
        return 0;
    }
    if (mode == "close-request") {
        platform::on_termination_signals([] {
            say("close requested");
            std::exit(5);
        });
        say("waiting");
        sleep_forever();
    }
    if (mode == "bytes") {
        for (std::size_t i = 2; i < args.size(); ++i) {
            std::string line;
            for (std::size_t k = 0; k + 1 < args[i].size(); k += 2)
                line += static_cast<char>(from_hex(args[i][k]) * 16 + from_hex(args[i][k + 1]));
            say(line);
        }
        return 0;
    }
    if (mode == "args") {
        for (std::size_t i = 2; i < args.size(); ++i) say(args[i]);
        return 0;
    }
    if (mode == "env" && args.size() > 2) {
        auto value = platform::env(args[2].c_str());
        say(value ? *value : "<unset>");
        return 0;
    }
    if (mode == "self" && args.size() > 2) {
        const auto start_path = platform::executable_path();
        say("started");
        while (!std::filesystem::exists(paths::from_utf8(args[2]))) ::Sleep(10);
        const auto now = platform::executable_path();
        say(now ? paths::to_utf8(*now) : "unknown");
        say(start_path && platform::is_running_image(*start_path) ? "running image" : "another file");
        return 0;
    }
    return 64;
}
