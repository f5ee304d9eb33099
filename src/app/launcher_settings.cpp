// The settings page, game-folder and folder-move arms. Not built yet: each returns the empty task.
#include "app/launcher_arms.hpp"

namespace qm::app {

// The parameter type alone picks the arm: each message of this group has its own overload of the
// call operator. The parameters are unnamed because no body here reads its message, and no body
// touches launcher state, so handling one of these messages changes nothing and starts no work.
Task Launcher::Arms::operator()(msg::GameDirectoryChanged&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::PickGameDirectory&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::GameDirectoryPicked&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::OpenClientsDirectory&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::OpenGameDirectory&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::MigrationEvent&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::MemoryChanged&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::SaveSettings&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ResetSettings&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::DebugModeToggled&) { return Task::none(); }

}  // namespace qm::app
