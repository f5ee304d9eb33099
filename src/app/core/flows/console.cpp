// The debug console's arms: opening and closing it, following the newest line, passing editor actions on,
// copying its text and opening a logs folder.
#include <utility>

#include "app/core/arms.hpp"
#include "app/core/flows/log_views.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "log_viewer/scroll_rules.hpp"

namespace qm::app {

using namespace log_views;

// ---- debug console ----

Task Launcher::Arms::operator()(msg::OpenDebugConsole&) {
    s.debug_console_open = true;
    s.rebuild_debug_log_content();  // does nothing for a clean log
    return to_bottom(log_viewer::kDebugLogScroll);
}

Task Launcher::Arms::operator()(msg::CloseDebugConsole&) {
    s.debug_console_open = false;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ClearDebugLog&) {
    s.debug_log.clear();
    return Task::none();
}

Task Launcher::Arms::operator()(msg::ToggleDebugLogAutoScroll&) {
    s.debug_auto_scroll = !s.debug_auto_scroll;
    if (!s.debug_auto_scroll) return Task::none();
    s.rebuild_debug_log_content();
    return to_bottom(log_viewer::kDebugLogScroll);
}

Task Launcher::Arms::operator()(msg::ScrollDebugLogToBottom&) {
    s.debug_auto_scroll = true;
    s.rebuild_debug_log_content();
    return to_bottom(log_viewer::kDebugLogScroll);
}

Task Launcher::Arms::operator()(msg::DebugLogTimerTick&) {
    if (s.debug_console_open) s.rebuild_debug_log_content();
    return Task::none();
}

Task Launcher::Arms::operator()(msg::CopyDebugLog&) {
    std::string text = text::join_lines(s.debug_log.lines);
    s.add_toast("Логи скопированы в буфер обмена", ToastKind::Success);
    return Task::write_clipboard(std::move(text));
}

Task Launcher::Arms::operator()(msg::DebugLogScrolled& m) {
    if (log_viewer::pixels_from_newest(m.viewport) > kFollowSlackPixels) s.debug_auto_scroll = false;
    return Task::none();
}

Task Launcher::Arms::operator()(msg::DebugLogAction& m) {
    if (is_edit(m.action)) return Task::none();
    if (leaves_newest_line(m.action)) s.debug_auto_scroll = false;
    return log_action(log_viewer::kDebugLogScroll, s.debug_log.content, m.action);
}

Task Launcher::Arms::operator()(msg::OpenLogsDirectory&) {
    // The build folder's name comes from the back end: anything but one plain folder name would reach
    // outside "clients", so it counts as no selection.
    std::string slug = "default";
    if (s.selected_server < s.servers.size() && paths::is_safe_component(s.servers[s.selected_server].slug))
        slug = s.servers[s.selected_server].slug;
    namespace fs = std::filesystem;
    const fs::path game_dir = s.config.game_directory;
    const fs::path build_dir = game_dir / "clients" / paths::from_utf8(slug);
    // The job opens the first of them that exists, else the game folder.
    return Task::effect(fx::OpenFolder{{s.data_dir / "logs", build_dir / "logs", build_dir}, game_dir});
}

}  // namespace qm::app
