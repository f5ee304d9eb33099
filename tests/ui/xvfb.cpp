/*
 * Finds a program on PATH and runs a private X server for tests that need a display. Starting one
 * walks display numbers 99 to 159, skips those with a socket or lock file, and keeps the child
 * only once the lock holds its pid. The process and display are set together at that point, so
 * both stay empty after a failed start and the destructor has nothing to stop.
 */
#include "xvfb.hpp"

#include <cstdlib>
#include <stdexcept>
#include <sstream>

namespace qm::ui::testing {

namespace fs = std::filesystem;

std::optional<fs::path> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && fs::exists(fs::path(dir) / name)) return fs::path(dir) / name;
    return std::nullopt;
}

bool Xvfb::start(const fs::path& program) {
    for (int n = 99; n < 160; ++n) {
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        auto p = std::make_unique<test::Process>(test::Process::Options{
            .args = {program.string(), ":" + std::to_string(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}});
        // Another test may be starting a server on the same number: ours is the one whose pid the lock holds.
        const fs::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
        auto ours = [&] {
            if (!fs::exists(socket) || !fs::exists(lock)) return false;
            try {
                return std::stoi(test::read_file(lock)) == p->pid();
            } catch (const std::exception&) {
                return false;
            }
        };
        // The wait also ends when the child exits, as after losing a race for the number; the loop
        // then tries the next one.
        if (test::eventually([&] { return ours() || !p->running(); }) && p->running() && ours()) {
            process = std::move(p);
            display = ":" + std::to_string(n);
            return true;
        }
    }
    return false;
}

Xvfb::~Xvfb() {
    if (!process) return;
    process->kill(15);  // lets it remove its lock file and socket
    process->wait(std::chrono::seconds(5));
}

}  // namespace qm::ui::testing
