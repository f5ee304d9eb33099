// The screens other parts of the launcher draw, as empty elements until they exist: the catalogue and the server
// page inside the signed-in shell.
// Each definition goes when its screen lands.
#include "app/launcher.hpp"

namespace qm::app {

ui::Element Launcher::view_servers_list() const { return {}; }
ui::Element Launcher::view_server_detail() const { return {}; }

}  // namespace qm::app
