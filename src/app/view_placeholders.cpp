// The screens other parts of the launcher draw, as empty elements until they exist: the signed-in shell.
// Each definition goes when its screen lands.
#include "app/launcher.hpp"

namespace qm::app {

ui::Element Launcher::view_authenticated(ui::Size, const api::Profile&) const { return {}; }

}  // namespace qm::app
