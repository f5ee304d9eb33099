// The screens other parts of the launcher draw, as empty elements until they exist: the catalogue, the server
// page and the settings page inside the signed-in shell, the debug console and the crash report.
// Each definition goes when its screen lands.
#include "app/launcher.hpp"

namespace qm::app {

ui::Element Launcher::view_servers_list() const { return {}; }
ui::Element Launcher::view_server_detail() const { return {}; }
ui::Element Launcher::view_settings() const { return {}; }
ui::Element Launcher::view_debug_console() const { return {}; }
ui::Element Launcher::view_crash_overlay() const { return {}; }

}  // namespace qm::app
