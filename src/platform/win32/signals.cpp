// Termination requests reach a Windows program as console control events (Ctrl+C, Ctrl+Break, the console
// closing, the user logging off, the system shutting down). The handler runs on a thread that the system starts
// for it; `on_close` runs on a thread of ours instead, like on POSIX. A window's WM_CLOSE and WM_QUERYENDSESSION
// are the window's own to answer: its procedure calls request_close_from_window() for them.
#include "platform/signals.hpp"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm::platform {

namespace {

struct Requests {
    std::mutex mutex;
    std::condition_variable wake;
    int pending = 0;
};

Requests& requests() {
    static Requests& r = *new Requests();  // never destroyed: the handler thread may run while the process ends
    return r;
}

void post_request() {
    auto& r = requests();
    {
        std::lock_guard lock(r.mutex);
        ++r.pending;
    }
    r.wake.notify_one();
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            post_request();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void on_termination_signals(std::function<void()> on_close) {
    std::thread([on_close = std::move(on_close)] {
        auto& r = requests();
        std::unique_lock lock(r.mutex);
        for (;;) {
            r.wake.wait(lock, [&] { return r.pending > 0; });
            --r.pending;
            lock.unlock();
            on_close();
            lock.lock();
        }
    }).detach();
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void request_close_from_window() { post_request(); }

// Windows has no signal for a write to a closed pipe: such a write fails with ERROR_NO_DATA.
void ignore_broken_pipe() {}

}  // namespace qm::platform
