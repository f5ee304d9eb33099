// The wake-up of a later start reaching the notification-area icon. On Windows the later start posts a message
// to the icon's window; here the running instance's wake-up listener asks whether an icon exists, and if so the
// icon's own sender carries `TrayEvent::Open` to the application, exactly as the icon's window would. The icon
// registers itself while it exists; without one the caller raises the main window instead.
#pragma once

#include <cstdint>

#include "main/tray_event.hpp"

namespace qm::tray {

// Called by the icon once it shows; the number unregisters it. A later registration replaces an earlier one.
std::uint64_t register_wake_up_target(TraySender sender);

// Called by the icon before it goes; a number that is no longer registered changes nothing.
void unregister_wake_up_target(std::uint64_t registration);

// True when an icon exists: `TrayEvent::Open` was then sent through it (and dropped when nobody listens,
// as every tray event is), and the wake-up logged. Safe from any thread.
bool wake_up_through_icon();

}  // namespace qm::tray
