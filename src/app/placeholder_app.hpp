// The application that stands in the window until the launcher's own is plugged in: a dark window with the
// name, the notification-area icon (tried a few times at start, as the notification area may still be
// coming up at a desktop's login), and the window and tray choices: "Открыть лаунчер" and a later start show
// the window, "Свернуть в трей" hides it, "Выход" and a termination signal end the program; a close request
// (Alt+F4) hides the window while the icon holds it, else it ends the program too.
#pragma once

#include "app/run.hpp"

namespace qm::app {

Wired placeholder_application(const StartUp& start);

}  // namespace qm::app
