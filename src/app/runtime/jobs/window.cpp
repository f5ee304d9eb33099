/*
 * Answers the two window queries by taking one field each, the id or the scale factor, from the
 * WindowInfo that the GUI layer passes in.
 */
#include "app/runtime/jobs/window.hpp"

namespace qm::app::jobs {

ui::Task run(const fx::QueryLatestWindow&, const Context&) {
    return ui::Task::window_info(
        [](const ui::WindowInfo& info) { return to_ui(fx::QueryLatestWindow::answer(info.id)); });
}

ui::Task run(const fx::QueryScaleFactor&, const Context&) {
    return ui::Task::window_info(
        [](const ui::WindowInfo& info) { return to_ui(fx::QueryScaleFactor::answer(info.scale_factor)); });
}

}  // namespace qm::app::jobs
