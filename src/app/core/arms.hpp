// The arms of `Launcher::update`: one per message, each checking its guards, changing the state and returning
// exactly one task. Private to the core's sources; the arms of one concern live in one file (launcher_*.cpp).
#pragma once

#include "app/core/launcher.hpp"

namespace qm::app {

struct Launcher::Arms {
    Launcher& s;
    ports::Ports& ports;

    // Hands the address to the browser (an effect; a failure to open it is logged).
    Task open_link(std::string_view url);

    // One arm per message of the list (app/core/messages.hpp).
#define QM_APP_ARM(tag, name) Task operator()(msg::name& m);
    QM_APP_MESSAGES(QM_APP_ARM)
#undef QM_APP_ARM
};

}  // namespace qm::app
