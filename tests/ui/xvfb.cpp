#include "xvfb.hpp"

#include <cstdlib>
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
        if (test::eventually([&] { return fs::exists(socket) || !p->running(); }) && p->running()) {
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
