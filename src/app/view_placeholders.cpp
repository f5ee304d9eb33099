// The screens other parts of the launcher draw, as empty elements until they exist: the signed-in shell, the
// debug console and the crash report. Each definition goes when its screen lands.
#include "app/launcher.hpp"

namespace qm::app {

ui::Element Launcher::view_authenticated(ui::Size, const api::Profile&) const { return {}; }
ui::Element Launcher::view_debug_console() const { return {}; }
ui::Element Launcher::view_crash_overlay() const { return {}; }

}  // namespace qm::app
