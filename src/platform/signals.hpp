// Termination requests from outside (a service manager, a terminal, a test) and writes to closed pipes.
#pragma once

#include <functional>

namespace qm::platform {

// From now on SIGTERM, SIGINT and SIGHUP no longer end the process: each one calls `on_close` on a thread of
// its own (never inside the signal handler). Call once.
void on_termination_signals(std::function<void()> on_close);

// A close request that reaches the program through its window rather than the system's termination request
// (on Windows a window's WM_CLOSE and WM_QUERYENDSESSION): `on_close` is called as for a termination request.
// Does nothing before on_termination_signals.
void request_close_from_window();

// A write to a pipe or socket whose reader is gone fails with an error instead of ending the process.
// Ignored signals are inherited across exec: a child that should see them must have them reset when started.
void ignore_broken_pipe();

}  // namespace qm::platform
