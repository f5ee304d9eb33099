// The start-up of the launcher process: the options it answers itself, the single-instance guard and the
// hand-off to a running instance, the log files and the logger, and then the application.
#pragma once

namespace qm {

// The whole process; its result is the exit code.
int launcher_main(int argc, char** argv);

// Wakes the instance that already runs, or tells the user on standard error that it runs.
void restore_existing_instance_windows();

}  // namespace qm
