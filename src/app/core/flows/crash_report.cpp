// The crash report's arms: closing it, passing the log view's editor actions on, copying the report.
#include "app/core/arms.hpp"
#include "app/core/flows/log_views.hpp"
#include "common/text.hpp"

namespace qm::app {

using namespace log_views;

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
