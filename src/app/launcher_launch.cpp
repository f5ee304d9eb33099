// The launch, game and recent-servers arms. Not built yet: each returns the empty task.
#include "app/launcher_arms.hpp"

namespace qm::app {

Task Launcher::Arms::operator()(msg::RecentServersSaved&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::Play&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::PlayServer&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::LaunchAuthRefreshed&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::LaunchPipelineEvent&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::CancelLaunch&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::StopGame&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::GameTimerTick&) { return Task::none(); }

}  // namespace qm::app
