// The helper program of the Win32 platform tests, one mode per run:
//   lock           takes the single-instance guard; prints "acquired", "held elsewhere" or "unavailable", and
//                  when acquired keeps it until killed
//   listen         takes the guard and answers wake-ups; prints "listening", then "woken" for each
//   wake           asks the running instance to show itself; prints "answered" or "no answer"
//   game <exe>     starts <exe> "sleep" as the game; prints "game <pid>", then waits for it
//   sleep          prints "sleeping" and sleeps until killed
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
#include <string>
#include <vector>

#include "common/paths.hpp"
#include "platform/game_process.hpp"
#include "platform/platform.hpp"
#include "platform/single_instance.hpp"

namespace {

void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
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

}  // namespace

int main() {
    using namespace qm;
    // Lines end in "\n" alone, and the bytes of "bytes" reach the reader unchanged.
    ::_setmode(_fileno(stdout), _O_BINARY);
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
    if (mode == "sleep") {
        say("sleeping");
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
