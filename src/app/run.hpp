// The application's hold on the main thread. Until the window exists, `run` opens nothing: it keeps the process
// alive until a close request comes and then returns success.
#pragma once

#include <string>

#include "common/result.hpp"

namespace qm::app {

// Why the application could not run (the window, the renderer or the event loop failed).
struct RunError {
    std::string text;
};

// Runs the application on the calling thread until it exits.
Result<Unit, RunError> run();

// A close request from outside the window (a termination signal). Safe from any thread, also before `run`
// starts: `run` then returns at once.
void request_close();

// A second start of the launcher asks this instance to show itself. Safe from any thread.
void wake_up();

}  // namespace qm::app
