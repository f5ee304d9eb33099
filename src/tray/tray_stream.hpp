// The application's stream of tray events, as an outside source of the program loop. It subscribes one
// receiver when it starts (so it sees only events sent from then on) and hands every event, made into the
// application's message, to the loop; events missed because the program fell more than 32 behind are passed
// over without a message; the source ends when every sender of the channel is gone. The application keeps its
// own sender for the whole run, so the source lives as long as the application, whether an icon exists or not.
#pragma once

#include <functional>
#include <string>

#include "tray/tray_event.hpp"
#include "ui/message.hpp"
#include "ui/subscription.hpp"

namespace qm::tray {

// `key` is the source's identity: give the same one every time, so that the loop never restarts the stream.
ui::Subscription event_source(std::string key, TraySender sender, std::function<ui::Message(TrayEvent)> to_message);

}  // namespace qm::tray
