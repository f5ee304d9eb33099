// The launch of the selected row, started by a pending "--launch" request once the catalogue holds its server.
// Not built yet: the launch orchestration replaces this with the real start.
#include "app/launcher.hpp"

namespace qm::app {

Task Launcher::start_game_launch() { return Task::none(); }

}  // namespace qm::app
