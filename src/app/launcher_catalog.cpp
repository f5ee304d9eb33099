// The catalogue, server detail, news, pictures, reconnect and monitoring arms. Not built yet: each returns the empty task.
#include "app/launcher_arms.hpp"

namespace qm::app {

// The parameters stay unnamed because nothing reads them, which avoids warnings about unused ones.
// State stays as it was, and the empty task gives the effect runner no step to run.
Task Launcher::Arms::operator()(msg::OpenNews&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::LoadNewsPage&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::OpenNewsArticle&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::NewsPageLoaded&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::NewsArticleLoaded&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::RefreshNews&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::TabSelected&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ServerDetailTabSelected&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ModSearchChanged&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ModSortSelected&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ServerSelected&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::OpenServerDetail&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ServerDetailLoaded&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::OptionalModToggled&) { return Task::none(); }
// Receives the answer to `fx::FetchServers`, list or error alike, and leaves `s.servers` alone.
// The logs folder arm depends on that list: while the selected index lies outside it, the build
// "default" is used.
Task Launcher::Arms::operator()(msg::ServersLoaded&) { return Task::none(); }
// Receives the answer to `fx::FetchDashboardNews`, which is an error when the back end could not
// be reached.
Task Launcher::Arms::operator()(msg::NewsLoaded&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ContentImageLoaded&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ReconnectNow&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::ReconnectTimerTick&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::MonitoringTimerTick&) { return Task::none(); }
Task Launcher::Arms::operator()(msg::MonitoringLoaded&) { return Task::none(); }

}  // namespace qm::app
