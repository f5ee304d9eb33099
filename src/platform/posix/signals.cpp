/*
 * Turns asynchronous signals into ordinary calls: the handler writes one byte into a pipe, and a
 * detached thread blocked on the other end runs the callback for each byte it reads. A close
 * request from the window enters through the same pipe.
 */
#include "platform/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace qm::platform {

namespace {

int g_wake_write = -1;  // written by the handler, read by the watcher thread

extern "C" void on_signal(int signal) {
    // The interrupted code may be about to test errno, which write can change.
    int saved = errno;
    char c = static_cast<char>(signal);
    [[maybe_unused]] auto n = ::write(g_wake_write, &c, 1);  // non-blocking: a full pipe already holds a request
    errno = saved;
}

}  // namespace

void on_termination_signals(std::function<void()> on_close) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    g_wake_write = fds[1];
    std::thread([read_fd = fds[0], on_close = std::move(on_close)] {
        for (;;) {
            char c;
            ssize_t n = ::read(read_fd, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            on_close();
        }
    }).detach();

    // The pipe and its reader come first, so a signal that arrives at once finds a valid
    // descriptor.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
}

void request_close_from_window() {
    if (g_wake_write >= 0) on_signal(SIGTERM);
}

void ignore_broken_pipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace qm::platform
