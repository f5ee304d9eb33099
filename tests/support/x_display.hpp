// An X server of the test's own (Xvfb) on the first free display number from :99, and the programs that tests
// run against it (trayer, xdotool, xwininfo), looked up on PATH. Header only: include it where needed.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/support.hpp"

namespace qm::test {

// Whether the X server behind the socket accepts a client: the connection setup of the protocol (no
// authorisation), answered with success within `timeout`.
inline bool x_server_answers(const std::filesystem::path& socket_path, std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path.string();
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = false;
    // Byte order 'l', protocol 11.0, no authorisation name or data.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup)) {
        pollfd wait{fd, POLLIN, 0};
        unsigned char status = 0;
        answered = ::poll(&wait, 1, static_cast<int>(timeout.count())) == 1 && ::recv(fd, &status, 1, 0) == 1 &&
                   status == 1;
    }
    ::close(fd);
    return answered;
}

inline std::optional<std::filesystem::path> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / name))
            return std::filesystem::path(dir) / name;
    return std::nullopt;
}

// The programs of the list that are not on PATH, as one line ("" when all are there). A test that needs them
// fails on a non-empty answer, never skips: a run without the tools must not pass for one with them.
inline std::string missing_programs(std::initializer_list<const char*> names) {
    std::string missing;
    for (const char* name : names)
        if (!find_program(name)) missing += std::string(missing.empty() ? "" : ", ") + name;
    return missing.empty() ? missing : missing + " not installed (scripts/setup installs them)";
}

class XDisplay {
public:
    // Starts Xvfb; false when it is not installed or no display number from :99 to :159 could be taken.
    bool start(const std::string& screen = "1280x800x24") {
        auto program = find_program("Xvfb");
        if (!program) return false;
        for (int n = 99; n < 160; ++n) {
            const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::filesystem::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
            // Ended with SIGTERM when the test process ends, so that it removes its lock file and socket. Without
            // -noreset the server resets whenever its last client leaves (each xwininfo or xdotool a test runs),
            // and a program that connects during the reset is dropped: it fails to start for want of a display.
            auto p = std::make_unique<Process>(Process::Options{
                .args = {program->string(), ":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp",
                         "-noreset"},
                .death_signal = SIGTERM});
            // Another test may be taking the same number at the same moment: the display is ours only when the
            // lock file names our server (the other one then ends at once).
            auto ours = [&] {
                std::istringstream pid(read_file(lock));
                int owner = 0;
                return pid >> owner && owner == p->pid() && std::filesystem::exists(socket);
            };
            if (eventually([&] { return ours() || !p->running(); }) && p->running() && ours()) {
                process_ = std::move(p);
                name_ = ":" + std::to_string(n);
                socket_ = socket;
                return true;
            }
            p->kill(SIGTERM);  // one that did not come up as ours: let it remove what it made
            p->wait(std::chrono::seconds(5));
        }
        return false;
    }

    XDisplay() = default;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay() {
        if (!process_) return;
        process_->kill(SIGTERM);  // lets it remove its lock file and socket
        process_->wait(std::chrono::seconds(5));
    }

    const std::string& name() const { return name_; }  // ":99"
    int pid() const { return process_ ? process_->pid() : -1; }
    // How the server is, for a test whose program could not use it: whether it runs and takes a client, and
    // what it printed.
    std::string state() const {
        if (!process_) return "no server";
        const bool answers = x_server_answers(socket_, std::chrono::seconds(5));
        return "Xvfb " + name_ + (process_->running() ? " runs" : " ended") +
               (answers ? " and takes clients" : " and takes no client") + "; it printed:\n" + process_->err() +
               process_->out();
    }

private:
    std::unique_ptr<Process> process_;
    std::string name_;
    std::filesystem::path socket_;
};

}  // namespace qm::test
