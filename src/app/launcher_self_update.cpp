// The self-update arms. Not built yet: each returns the empty task.
#include "app/launcher_arms.hpp"

namespace qm::app {

Task Launcher::Arms::operator()(msg::UpdateCheckFinished&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::StartUpdate&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::UpdateDownloadProgress&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::UpdateDownloadFinished&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::DismissUpdate&) { return Task::none(); }

}  // namespace qm::app
