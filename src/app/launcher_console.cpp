// The debug console and crash report arms: opening and closing the two log views, following the newest line,
// passing editor actions on, copying their text and opening a logs folder.
#include <utility>

#include "app/launcher_arms.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "log_viewer/log_viewer.hpp"

namespace qm::app {

namespace {

using A = EditorAction;
using Motion = A::Motion;
namespace fs = std::filesystem;

// A log view scrolled more than this far from its newest line no longer follows it.
constexpr float kFollowSlackPixels = 1.0f;

Task to_bottom(std::string_view id) { return Task::widget(log_viewer::bottom(id)); }

bool is_edit(const A& action) { return std::holds_alternative<A::Edit>(action.value); }
bool is_scroll(const A& action) { return std::holds_alternative<A::Scroll>(action.value); }

// Whether the action takes the user's eyes off the newest line: upward moves, every selection, the pointer,
// and a scroll towards older lines.
bool leaves_newest_line(const A& action) {
    return std::visit(
        [](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::Move>)
                return a.motion == Motion::Up || a.motion == Motion::PageUp || a.motion == Motion::DocumentStart;
            else if constexpr (std::is_same_v<T, A::Scroll>) return a.lines < 0;
            else if constexpr (std::is_same_v<T, A::Edit>) return false;
            else return true;  // selections, a click, a drag
        },
        action.value);
}

// A log view's action: an edit changes nothing; a scroll only moves the view; everything else moves the cursor
// or the selection in the content as well.
Task log_action(std::string_view scroll_id, EditorContent& content, const A& action) {
    if (is_edit(action)) return Task::none();
    auto scroll = log_viewer::navigation(scroll_id, action);
    if (!is_scroll(action)) content.apply(action);
    return scroll ? Task::widget(std::move(*scroll)) : Task::none();
}

}  // namespace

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
    s.clear_debug_log_content();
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
    std::string text = text::join_lines(s.debug_log);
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
    return log_action(log_viewer::kDebugLogScroll, s.debug_log_content, m.action);
}

Task Launcher::Arms::operator()(msg::OpenLogsDirectory&) {
    // The build folder's name comes from the back end: anything but one plain folder name would reach
    // outside "clients", so it counts as no selection.
    std::string slug = "default";
    if (s.selected_server < s.servers.size() && paths::is_safe_component(s.servers[s.selected_server].slug))
        slug = s.servers[s.selected_server].slug;
    const fs::path game_dir = s.config.game_directory;
    const fs::path build_dir = game_dir / "clients" / paths::from_utf8(slug);
    const fs::path candidates[] = {ports.system.data_dir() / "logs", build_dir / "logs", build_dir};
    fs::path chosen = game_dir;
    for (const auto& folder : candidates) {
        if (ports.shell.folder_exists(folder)) {
            chosen = folder;
            break;
        }
    }
    ports.shell.create_folders(chosen);
    (void)ports.shell.open_folder(chosen);
    return Task::none();
}

// ---- crash report ----

Task Launcher::Arms::operator()(msg::CloseCrashReport&) {
    s.crash_report.reset();
    s.crash_log = EditorContent();
    s.crash_log_spans = empty_span_table();
    return Task::none();
}

Task Launcher::Arms::operator()(msg::CrashLogAction& m) {
    return log_action(log_viewer::kCrashLogScroll, s.crash_log, m.action);
}

Task Launcher::Arms::operator()(msg::CopyCrashReport&) {
    if (!s.crash_report) return Task::none();
    std::string text = text::join_lines(s.crash_report->lines);
    s.add_toast("Отчёт скопирован в буфер обмена", ToastKind::Success);
    return Task::write_clipboard(std::move(text));
}

Task Launcher::Arms::operator()(msg::ScrollCrashLogToBottom&) { return to_bottom(log_viewer::kCrashLogScroll); }

}  // namespace qm::app
