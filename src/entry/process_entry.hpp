// The start-up of the launcher process: the options it answers itself, the single-instance guard and the
// hand-off to a running instance, the log files and the logger, and then the application. The entry sits on
// top of everything: it is handed the application it runs, so that nothing below it is resolved at link time
// and a test can run the same start-up around an application of its own.
#pragma once

#include <functional>
#include <string_view>

#include "app/runtime/run.hpp"
#include "common/result.hpp"

namespace qm::entry {

// What the entry calls of the application.
struct Application {
    // Runs the application on the main thread until it ends.
    std::function<Result<Unit, app::RunError>(app::StartUp)> run;
    // Tells the user that the launcher already runs, when the running one could not be reached; returns when
    // the user has read it.
    std::function<void(std::string_view text)> notify_already_running;
};

// The launcher's own application.
Application launcher_application();

// The whole process; its result is the exit code.
int launcher_main(int argc, char** argv, const Application& application);

// Wakes the instance that already runs, or tells the user on standard error and through the application that it
// runs.
void restore_existing_instance_windows(const Application& application);

}  // namespace qm::entry
