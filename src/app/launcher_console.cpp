// The debug console and crash report arms. Not built yet: each returns the empty task.
#include "app/launcher_arms.hpp"

namespace qm::app {

Task Launcher::Arms::operator()(msg::OpenDebugConsole&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::CloseDebugConsole&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::CopyDebugLog&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::OpenLogsDirectory&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ClearDebugLog&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ToggleDebugLogAutoScroll&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ScrollDebugLogToBottom&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::DebugLogAction&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::DebugLogTimerTick&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::DebugLogScrolled&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::CloseCrashReport&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::CrashLogAction&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::CopyCrashReport&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ScrollCrashLogToBottom&) { return Task::none(); }

}  // namespace qm::app
