// Qt's own messages (warnings of its platform plugins, its OpenGL layer, its widgets) go into the launcher's
// log like any other record, with Qt's category as the target, so that the log filter's "qt.*" directives
// decide which of them are written.
#pragma once

#include <string>
#include <string_view>

#include "common/log.hpp"

namespace qm::app {

// Installs the routing for the whole process; installing it again changes nothing.
void route_qt_messages();

// The target and level a Qt message of this category and kind (QtMsgType's value) is logged with: the
// category itself ("qt.qpa.xcb"), or "qt" for Qt's default one.
struct QtRecord {
    std::string target;
    log::Level level;
};
QtRecord qt_record(std::string_view category, int qt_message_type);

}  // namespace qm::app
